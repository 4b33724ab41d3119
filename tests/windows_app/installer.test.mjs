// The per-user installer under Wine: a silent install (/S) puts the program, its Start-menu
// shortcut and its Uninstall entry in place without administrator rights; a silent uninstall
// removes them and leaves the user's quarantine and settings alone. corvell-cli.exe is installed
// beside corvell.exe; the install folder joins the user's PATH only with /ADDTOPATH, and the
// uninstaller takes that entry out again, leaving the user's other entries.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { build, localAppData, prefix, roamingAppData, run, unixToWindows } from "./wine.mjs";

const installer = join(build, "Corvell-0.1.0-setup.exe");
const installDir = join(localAppData, "Programs", "Corvell");
const shortcut = join(roamingAppData, "Microsoft", "Windows", "Start Menu", "Programs", "岚舟 Corvell.lnk");
const uninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\com.corvell.desktop";

// The user's own data, which no uninstall may touch.
const item = join(localAppData, "com.corvell.desktop", "quarantine", "0f8fad5b-d9cb-469f-a165-70867728950e");
const settings = join(roamingAppData, "com.corvell.desktop", "settings.json");
const planted = {
  [join(item, "content", "node_modules", "left-pad", "index.js")]: "module.exports = 1;\n",
  [join(item, "manifest.json")]: '{"id":"0f8fad5b-d9cb-469f-a165-70867728950e"}\n',
  [settings]: '{"model":"kept"}\n',
};

// The Uninstall entry's values, exported by Wine's reg as UTF-16 text; null when the key is gone.
function uninstallEntry() {
  const file = join(prefix, "corvell-uninstall-entry.reg");
  rmSync(file, { force: true });
  const { status } = run("reg", ["export", uninstallKey, unixToWindows(file), "/y"]);
  if (status !== 0) return null;
  const text = readFileSync(file).toString("utf16le").replace(/^\uFEFF/, "");
  const values = {};
  for (const [, name, string, dword] of text.matchAll(/^"([^"]+)"=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-f]{8}))/gm)) {
    values[name] = dword !== undefined ? parseInt(dword, 16) : string.replace(/\\(.)/g, "$1");
  }
  return values;
}

// The section names of a PE file; long names (".debug_info", ".gnu_debuglink") are written as
// "/<offset>" into the string table after the symbol table.
function sectionNames(file) {
  const pe = file.readUInt32LE(0x3c);
  const count = file.readUInt16LE(pe + 6);
  const strings = file.readUInt32LE(pe + 12) + file.readUInt32LE(pe + 16) * 18;
  const table = pe + 24 + file.readUInt16LE(pe + 20);
  return Array.from({ length: count }, (_, i) => {
    const name = file.toString("latin1", table + i * 40, table + i * 40 + 8).replace(/\0+$/, "");
    if (!name.startsWith("/")) return name;
    const start = strings + Number(name.slice(1));
    return file.toString("latin1", start, file.indexOf(0, start));
  });
}

// The user's own PATH (HKCU\Environment), "" when it has none.
function userPath() {
  const { status, stdout } = run("reg", ["query", "HKCU\\Environment", "/v", "Path"]);
  if (status !== 0) return "";
  const line = stdout.split(/\r?\n/).find((text) => /^\s+Path\s+REG_/i.test(text));
  return line ? line.replace(/^\s+Path\s+REG_\w+\s+/i, "").trim() : "";
}
const windowsDir = "C:\\users\\" + installDir.split("/drive_c/users/")[1].replaceAll("/", "\\");

async function waitFor(condition, what) {
  const deadline = Date.now() + 60_000;
  while (!condition()) {
    assert.ok(Date.now() < deadline, `timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

describe("Corvell installer", { concurrency: false }, () => {
  it("installs silently for the user: files, Start-menu shortcut, Uninstall entry", () => {
    for (const [path, content] of Object.entries(planted)) {
      mkdirSync(join(path, ".."), { recursive: true });
      writeFileSync(path, content);
    }
    assert.equal(run("reg", ["add", "HKCU\\Environment", "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", "C:\\tools", "/f"]).status, 0);
    const { status } = run(installer, ["/S"]);
    assert.equal(status, 0);

    for (const name of ["corvell.exe", "corvell-cli.exe", "WebView2Loader.dll", "uninstall.exe"]) {
      assert.ok(existsSync(join(installDir, name)), `${name} installed`);
    }
    // The stripped copy: the symbols stay beside the build.
    const installed = readFileSync(join(installDir, "corvell.exe"));
    assert.deepEqual(installed, readFileSync(join(build, "stripped", "corvell.exe")));
    assert.deepEqual(sectionNames(installed).filter((name) => name.startsWith(".debug")), []);
    assert.ok(existsSync(join(build, "corvell.exe.debug")), "the symbols beside the build");
    assert.deepEqual(readFileSync(join(installDir, "corvell-cli.exe")), readFileSync(join(build, "stripped", "corvell-cli.exe")));
    assert.equal(run(join(installDir, "corvell-cli.exe"), ["--version"]).stdout, "corvell-cli 0.1.0\n");
    assert.ok(existsSync(shortcut), "Start-menu shortcut");
    assert.equal(userPath(), "C:\\tools", "a silent install leaves PATH alone");

    const entry = uninstallEntry();
    assert.deepEqual(
      { ...entry, EstimatedSize: undefined },
      {
        DisplayName: "岚舟 Corvell",
        DisplayVersion: "0.1.0",
        Publisher: "corvell",
        DisplayIcon: `${windowsDir}\\corvell.exe,0`,
        InstallLocation: windowsDir,
        UninstallString: `"${windowsDir}\\uninstall.exe"`,
        QuietUninstallString: `"${windowsDir}\\uninstall.exe" /S`,
        NoModify: 1,
        NoRepair: 1,
        EstimatedSize: undefined,
      },
    );
    // In KiB: at least the program itself.
    assert.ok(entry.EstimatedSize >= Math.floor(readFileSync(join(build, "stripped", "corvell.exe")).length / 1024));
  });

  it("adds the install folder to the user's PATH with /ADDTOPATH, once", () => {
    for (let round = 0; round < 2; ++round) {
      assert.equal(run(installer, ["/S", "/ADDTOPATH"]).status, 0);
      assert.equal(userPath(), `C:\\tools;${windowsDir}`);
    }
  });

  it("uninstalls silently: program, shortcut, entry and PATH entry gone; quarantine and settings kept", async () => {
    const { status } = run(join(installDir, "uninstall.exe"), ["/S"]);
    assert.equal(status, 0);
    // The uninstaller runs on from a copy of itself in the temporary folder.
    await waitFor(() => !existsSync(installDir), "the program folder to go");
    await waitFor(() => uninstallEntry() === null, "the Uninstall entry to go");
    assert.ok(!existsSync(shortcut), "Start-menu shortcut removed");
    assert.equal(userPath(), "C:\\tools", "the PATH entry it added is gone, the others kept");
    for (const [path, content] of Object.entries(planted)) {
      assert.equal(readFileSync(path, "utf8"), content, `${path} kept`);
    }
  });
});
