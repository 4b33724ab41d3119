// The resources of the built corvell.exe, read back with icoutils' wrestool: the icon group (six
// 32-bit PNG images, 32, 16, 24, 48, 64 and 256 pixels in that order), the version block and the
// manifest; and the PE header's subsystem (a GUI program: no console window).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";

const build = process.env.CORVELL_WINDOWS_BUILD;
assert.ok(build && existsSync(join(build, "corvell.exe")), "CORVELL_WINDOWS_BUILD must hold corvell.exe");
const exe = join(build, "corvell.exe");

const resource = (type, name) =>
  execFileSync("wrestool", ["--extract", "--raw", `--type=${type}`, `--name=${name}`, exe], {
    maxBuffer: 16 << 20,
  });

// VS_VERSIONINFO: nodes of {length, valueLength, type, key (UTF-16, NUL-ended), value, children},
// each part aligned to 32 bits.
function versionNode(data, offset) {
  const length = data.readUInt16LE(offset);
  const valueLength = data.readUInt16LE(offset + 2);
  const isText = data.readUInt16LE(offset + 4) === 1;
  let at = offset + 6;
  let end = at;
  while (data.readUInt16LE(end) !== 0) end += 2;
  const key = data.subarray(at, end).toString("utf16le");
  at = (end + 2 + 3) & ~3;
  const valueBytes = isText ? valueLength * 2 : valueLength;
  let value = data.subarray(at, at + valueBytes);
  if (isText) value = value.toString("utf16le").replace(/\0+$/, "");
  at = (at + valueBytes + 3) & ~3;
  const children = [];
  while (at < offset + length) {
    const child = versionNode(data, at);
    children.push(child);
    at = (at + child.length + 3) & ~3;
  }
  return { length, key, value, children };
}

describe("corvell.exe resources", () => {
  it("has one icon group of six 32-bit PNG images: 32, 16, 24, 48, 64, 256 pixels in order", () => {
    const group = resource(14, 1);
    assert.equal(group.readUInt16LE(2), 1, "an icon group");
    const count = group.readUInt16LE(4);
    const images = [];
    for (let i = 0; i < count; i++) {
      const entry = 6 + i * 14;
      const image = resource(3, group.readUInt16LE(entry + 12));
      assert.equal(image.toString("latin1", 0, 8), "\x89PNG\r\n\x1a\n", `image ${i + 1} is a PNG`);
      assert.equal(image.toString("latin1", 12, 16), "IHDR");
      images.push({
        listed: group[entry] === 0 ? 256 : group[entry],
        bits: group.readUInt16LE(entry + 6),
        width: image.readUInt32BE(16),
        height: image.readUInt32BE(20),
        pngDepth: image[24],
        pngColour: image[25], // 6: truecolour with alpha
        size: group.readUInt32LE(entry + 8) === image.length,
      });
    }
    assert.deepEqual(
      images,
      [32, 16, 24, 48, 64, 256].map((px) => ({
        listed: px, bits: 32, width: px, height: px, pngDepth: 8, pngColour: 6, size: true,
      })),
    );
  });

  it("has the version block: 0.1.0.0, company corvell, product 岚舟 Corvell", () => {
    const root = versionNode(resource(16, 1), 0);
    assert.equal(root.key, "VS_VERSION_INFO");
    const fixed = root.value;
    assert.equal(fixed.readUInt32LE(0), 0xfeef04bd, "VS_FIXEDFILEINFO signature");
    const version = (ms, ls) =>
      [fixed.readUInt32LE(ms) >>> 16, fixed.readUInt32LE(ms) & 0xffff, fixed.readUInt32LE(ls) >>> 16,
        fixed.readUInt32LE(ls) & 0xffff].join(".");
    assert.equal(version(8, 12), "0.1.0.0", "file version");
    assert.equal(version(16, 20), "0.1.0.0", "product version");

    const strings = root.children.find((node) => node.key === "StringFileInfo");
    assert.ok(strings, "StringFileInfo");
    const table = Object.fromEntries(strings.children[0].children.map((node) => [node.key, node.value]));
    assert.deepEqual(
      {
        CompanyName: table.CompanyName, FileDescription: table.FileDescription,
        ProductName: table.ProductName, FileVersion: table.FileVersion, ProductVersion: table.ProductVersion,
      },
      {
        CompanyName: "corvell", FileDescription: "岚舟 Corvell", ProductName: "岚舟 Corvell",
        FileVersion: "0.1.0", ProductVersion: "0.1.0",
      },
    );
  });

  it("has the manifest: Common-Controls 6, UTF-8 code page, per-monitor-v2 DPI, long paths", () => {
    const manifest = resource(24, 1).toString("utf8");
    const dependency = manifest.match(/<dependentAssembly>[\s\S]*?<\/dependentAssembly>/)?.[0] ?? "";
    assert.match(dependency, /name="Microsoft\.Windows\.Common-Controls"/);
    assert.match(dependency, /version="6\.0\.0\.0"/);
    assert.match(manifest, /<activeCodePage[^>]*>UTF-8<\/activeCodePage>/);
    assert.match(manifest, /<dpiAwareness[^>]*>PerMonitorV2<\/dpiAwareness>/);
    assert.match(manifest, /<longPathAware[^>]*>true<\/longPathAware>/);
  });

  it("is a 64-bit program of the GUI subsystem (no console window)", () => {
    const file = readFileSync(exe);
    const pe = file.readUInt32LE(0x3c);
    assert.equal(file.toString("latin1", pe, pe + 4), "PE\0\0");
    assert.equal(file.readUInt16LE(pe + 4), 0x8664, "x86-64");
    const optional = pe + 24;
    assert.equal(file.readUInt16LE(optional), 0x20b, "PE32+");
    assert.equal(file.readUInt16LE(optional + 68), 2, "IMAGE_SUBSYSTEM_WINDOWS_GUI");
  });
});
