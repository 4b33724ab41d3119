// The per-user installer under Wine: a silent install (/S) puts the program, its Start-menu
// shortcut and its Uninstall entry in place without administrator rights; while the program runs
// (a stand-in holding its mutex), a silent upgrade and a silent uninstall fail with exit code 2
// and change nothing; a silent uninstall removes program, shortcut and entry and leaves the
// user's quarantine and settings alone. corvell-cli.exe is installed beside corvell.exe; the
// install folder joins the user's PATH only with /ADDTOPATH, and the uninstaller takes that entry
// out again, leaving the user's other entries.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { build, localAppData, prefix, roamingAppData, run, unixToWindows, wine } from "./wine.mjs";

const installer = join(build, "Corvell-0.1.0-setup.exe");
const installDir = join(localAppData, "Programs", "Corvell");
const shortcut = join(roamingAppData, "Microsoft", "Windows", "Start Menu", "Programs", "岚舟 Corvell.lnk");
const uninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\com.corvell.desktop";
const windowsDir = "C:\\users\\" + installDir.split("/drive_c/users/")[1].replaceAll("/", "\\");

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

// Starts the stand-in for a running corvell.exe (it holds the program's mutex); resolves once it
// runs, with a function that ends it.
async function startRunningApp() {
  const child = spawn(wine, [join(build, "corvell-running-stand-in.exe")], {
    env: { ...process.env, WINEDEBUG: "-all" },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      if (out.includes("ready")) resolve();
    });
    child.once("exit", (code) => reject(new Error(`the stand-in ended early (${code}): ${out}`)));
  });
  return async () => {
    child.kill("SIGKILL");
    await exited;
  };
}

// Waits for a window that holds a control with `text` (scripts/test-windows-app.sh runs the tests
// on a virtual display), returns its controls {type, checked ("0", "1" or "-"), text} and, when
// `button` is given, presses that button.
function probe(text, button) {
  const args = [join(build, "corvell-window-probe.exe"), text, ...(button ? [button] : [])];
  const result = spawnSync(wine, args, {
    env: { ...process.env, WINEDEBUG: "-all" },
    encoding: "utf8",
    timeout: 90_000,
  });
  assert.equal(result.status, 0, `no window holding "${text}" (button "${button}"): ${result.stdout}`);
  return result.stdout
    .split(/\r?\n/)
    .filter(Boolean)
    .map((line) => {
      const [type, checked, ...rest] = line.split("|");
      return { type, checked, text: rest.join("|") };
    });
}

// Starts a program whose windows the test works through; resolves to its exit code.
function startProgram(program, args = []) {
  const child = spawn(wine, [program, ...args], {
    env: { ...process.env, WINEDEBUG: "-all" },
    stdio: "ignore",
  });
  return new Promise((resolve) => child.once("exit", resolve));
}

// What an install leaves: the program, its shortcut and its Uninstall entry.
function assertInstalled(program) {
  assert.deepEqual(readFileSync(join(installDir, "corvell.exe")), program);
  for (const name of ["WebView2Loader.dll", "uninstall.exe"]) {
    assert.ok(existsSync(join(installDir, name)), `${name} kept`);
  }
  assert.ok(existsSync(shortcut), "Start-menu shortcut kept");
  assert.equal(uninstallEntry()?.DisplayName, "岚舟 Corvell");
}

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

  it("refuses a silent upgrade while the program runs: exit code 2, the installed program kept", async () => {
    const old = Buffer.from("the program installed before");
    writeFileSync(join(installDir, "corvell.exe"), old);
    const stop = await startRunningApp();
    try {
      assert.equal(run(installer, ["/S"]).status, 2);
      assertInstalled(old);
    } finally {
      await stop();
    }
    // Once the program has ended, the same upgrade goes through.
    assert.equal(run(installer, ["/S"]).status, 0);
    assertInstalled(readFileSync(join(build, "stripped", "corvell.exe")));
  });

  it("refuses a silent uninstall while the program runs: exit code 2, nothing removed", async () => {
    const stop = await startRunningApp();
    try {
      // _?= keeps the uninstaller in place, so that its exit code is the answer (run without
      // it, the uninstaller hands over to a copy of itself and answers 0 at once).
      const { status } = run(join(installDir, "uninstall.exe"), ["/S", `_?=${windowsDir}`]);
      assert.equal(status, 2);
      assertInstalled(readFileSync(join(build, "stripped", "corvell.exe")));
    } finally {
      await stop();
    }
  });

  const webView2Key = "HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  for (const { runtime, ticked } of [
    { runtime: false, ticked: "0" },
    { runtime: true, ticked: "1" },
  ]) {
    it(`finish page ${runtime ? "with" : "without"} the WebView2 runtime: "run now" ${ticked === "1" ? "" : "not "}ticked`, async () => {
      if (runtime) assert.equal(run("reg", ["add", webView2Key, "/v", "pv", "/d", "120.0.0.0", "/f"]).status, 0);
      try {
        const exited = startProgram(installer);
        probe("欢迎使用", "下一步(N) >");
        probe("选择组件", "安装(I)");
        if (!runtime) probe("下载并安装常青版（Evergreen）", "OK");
        const page = probe("安装程序结束");
        const runNow = page.find((control) => control.text === "运行 岚舟 Corvell(&R)");
        assert.equal(runNow?.checked, ticked, JSON.stringify(page));
        const download = "https://developer.microsoft.com/microsoft-edge/webview2/";
        assert.equal(page.some((control) => control.text.includes(download)), !runtime);
        // The program is not started here: its running copy would hold up the next tests.
        if (ticked === "1") probe("安装程序结束", "运行 岚舟 Corvell(R)");
        probe("安装程序结束", "完成(F)");
        assert.equal(await exited, 0);
      } finally {
        if (runtime) run("reg", ["delete", webView2Key, "/f"]);
      }
    });
  }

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

  it("uninstall says where the quarantine stays and how much it holds, and keeps it", async () => {
    assert.equal(run(installer, ["/S"]).status, 0);
    const large = join(item, "content", "node_modules", "large.bin");
    writeFileSync(large, Buffer.alloc(3_200_000));
    // The uninstaller hands over to a copy of itself, which shows its pages.
    // Started without waiting on its output: the copy it hands over to would hold that open.
    assert.equal(await startProgram(join(installDir, "uninstall.exe")), 0);
    probe("从本机卸载", "卸载(U)");
    const box = probe("隔离区中的项目不会被删除", "No");
    const quarantine = windowsDir.replace(/\\Programs\\Corvell$/, "\\com.corvell.desktop\\quarantine");
    assert.ok(
      box.some(
        (control) =>
          control.text ===
          `隔离区中的项目不会被删除，仍保留在：\\n${quarantine}\\n共占用 3.0 MB。可在其中恢复或自行删除。\\n\\n是否现在打开该文件夹？`,
      ),
      JSON.stringify(box),
    );
    await waitFor(() => !existsSync(join(installDir, "corvell.exe")), "the program to go");
    await waitFor(() => uninstallEntry() === null, "the Uninstall entry to go");
    assert.equal(readFileSync(large).length, 3_200_000);
    for (const [path, content] of Object.entries(planted)) {
      assert.equal(readFileSync(path, "utf8"), content, `${path} kept`);
    }
  });
});
