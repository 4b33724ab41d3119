// End to end under Wine: the real corvell.exe (Win32 window, WebView2 shell, bridge, runtime,
// back end, Windows platform layer) in the private prefix of scripts/test-windows-e2e.sh, its web
// view replaced by the stand-in WebView2Loader.dll whose page runs in Debian's Chromium
// (../webview2_standin). The page is driven as a user drives it; the files, the quarantine
// records and the settings are checked in the prefix's profile; Wine's own windows (the app's,
// the folder dialog) are found and driven with xdotool on the test's display. Screenshots of the
// page and of the Win32 window go to $CORVELL_E2E_SHOTS.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startDriver } from "../webview2_standin/driver.mjs";
import { build, localAppData, prefix, profile, roamingAppData, wine } from "../wine.mjs";
import { photographWindow, pressKeys, waitForWindow, windowsNamed, windowSize } from "./x11.mjs";

const shots = process.env.CORVELL_E2E_SHOTS ?? join(build, "e2e-screenshots");
const standin = join(build, "webview2-standin", "WebView2Loader.dll");
assert.ok(existsSync(standin), `${standin} is missing (build the target corvell-webview2-standin)`);
mkdirSync(shots, { recursive: true });

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const user = profile.split("/").at(-1);
const winProfile = `C:\\users\\${user}`;

// --- the fixture in the prefix's profile ------------------------------------------------------
function plant(path, content, ageDays = 0) {
  mkdirSync(join(path, ".."), { recursive: true });
  writeFileSync(path, content);
  if (ageDays > 0) {
    const when = new Date(Date.now() - ageDays * 86400_000);
    utimesSync(path, when, when);
  }
}
const documents = join(profile, "Documents");
const nodeModules = join(documents, "demo-app", "node_modules");
const target = join(documents, "rust-tool", "target");
const leftPad = join(nodeModules, "left-pad", "index.js");
const leftPadBytes = "module.exports = (s) => s;\n".repeat(200);
const chromeCache = join(localAppData, "Google", "Chrome", "User Data", "Default", "Cache");
const npmCache = join(localAppData, "npm-cache");
const oldTemp = join(localAppData, "Temp", "old-session.tmp");
const quarantine = join(localAppData, "com.corvell.desktop", "quarantine");
const settingsFile = join(roamingAppData, "com.corvell.desktop", "settings.json");

function plantFixture() {
  plant(join(documents, "demo-app", "package.json"), '{"name":"demo-app"}\n');
  plant(leftPad, leftPadBytes);
  plant(join(nodeModules, "left-pad", "package.json"), '{"name":"left-pad"}\n');
  plant(join(documents, "rust-tool", "Cargo.toml"), '[package]\nname = "rust-tool"\n');
  plant(join(target, "debug", "rust-tool.exe"), "x".repeat(64 * 1024));
  plant(join(chromeCache, "Cache_Data", "data_0"), "c".repeat(32 * 1024));
  plant(join(npmCache, "_cacache", "content-v2", "sha512", "ab", "cd"), "n".repeat(16 * 1024));
  plant(oldTemp, "t".repeat(8 * 1024), 30);
}
const itemFolders = () => (existsSync(quarantine) ? readdirSync(quarantine).filter((name) => !name.startsWith(".")) : []);

// --- the app -------------------------------------------------------------------------------
const appFolder = mkdtempSync(join(tmpdir(), "corvell-e2e-app-"));
copyFileSync(join(build, "corvell.exe"), join(appFolder, "corvell.exe"));
copyFileSync(standin, join(appFolder, "WebView2Loader.dll"));

let driver;
let app; // { child, exited: Promise<{code, stderr}> }
let page;
let model;
const modelRequests = [];

function startApp(port) {
  const child = spawn(wine, [join(appFolder, "corvell.exe")], {
    env: { ...process.env, WINEDEBUG: "-all", CORVELL_WEBVIEW2_DRIVER: String(port), CORVELL_STARTUP_ERROR_TO_STDERR: "1" },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve({ code, stderr })));
  return { child, exited };
}

// The app's processes: Wine runs each Windows process as a Unix process named by its .exe path.
function appProcesses() {
  const found = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (cmdline.includes("corvell.exe") && !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"))) found.push(pid);
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

async function shot(name) {
  await sleep(300); // let the last frame settle
  await page.screenshot({ path: join(shots, `${name}.png`) });
}
function shotWindow(name) {
  const [id] = windowsNamed("^岚舟 Corvell$");
  if (id) photographWindow(id, join(shots, `${name}.png`));
}
const waitText = (text, timeout = 60_000) =>
  page.waitForFunction((wanted) => document.body.innerText.includes(wanted), text, { timeout });
const bodyHas = (text) => page.evaluate((wanted) => document.body.innerText.includes(wanted), text);
const invoke = (command, args = {}) =>
  page.evaluate(
    ([name, value]) => window.__CORVELL__.invoke(name, value).then((v) => ({ ok: true, value: v }), (e) => ({ ok: false, rejection: e })),
    [command, args],
  );
const button = (label) => page.locator("button:not([disabled])", { hasText: label }).first();
const nav = (label) => page.locator("nav button", { hasText: label }).click();

before(async () => {
  plantFixture();
  model = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      modelRequests.push({ url: request.url, auth: request.headers.authorization, body: JSON.parse(body) });
      response.writeHead(200, { "content-type": "application/json" });
      response.end(JSON.stringify({ choices: [{ message: { content: "连接正常：fake model here" } }] }));
    });
  });
  await new Promise((resolve) => model.listen(0, "127.0.0.1", resolve));
  driver = await startDriver();
  page = driver.page;
  app = startApp(driver.port);
  await Promise.race([
    driver.connected,
    app.exited.then(({ code, stderr }) => assert.fail(`corvell.exe ended (${code}) before reaching the driver: ${stderr}`)),
  ]);
});

after(async () => {
  if (app && appProcesses().length > 0) app.child.kill();
  await driver?.close();
  model?.close();
  rmSync(appFolder, { recursive: true, force: true });
});

describe("corvell.exe under Wine with its page in Chromium", { concurrency: false }, () => {
  it("draws the page from the .exe with the prefix profile's catalog and the disk figures", async () => {
    await page.waitForFunction(() => /\d+ \/ \d+ 个位置已选择/.test(document.body.innerText), null, { timeout: 120_000 });
    assert.equal(page.url(), "https://corvell.localhost/index.html");
    assert.equal(await page.title(), "岚舟 Corvell");
    // The view's bounds are the Win32 window's client area: 1240 × 800 at 96 DPI.
    assert.deepEqual(page.viewportSize(), { width: 1240, height: 800 });

    const locations = await invoke("get_scan_locations");
    assert.equal(locations.ok, true, JSON.stringify(locations));
    const byLabel = Object.fromEntries(locations.value.map((l) => [l.label, l.path]));
    assert.equal(byLabel["用户临时文件"], `${winProfile}\\AppData\\Local\\Temp`);
    assert.equal(byLabel["Chrome 缓存"], `${winProfile}\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\Cache`);
    assert.equal(byLabel["npm 缓存"], `${winProfile}\\AppData\\Local\\npm-cache`);
    assert.equal(byLabel["文档"], `${winProfile}\\Documents`);
    await page.waitForFunction(() => [...document.querySelectorAll(".sidebar-disk dd")].at(-1)?.textContent !== "0 B");
    assert.match(await page.locator(".sidebar-disk").innerText(), /C盘存储空间/);
    await shot("1-clean-start");
    const id = await waitForWindow("^岚舟 Corvell$");
    photographWindow(id, join(shots, "1-win32-window.png"));
    assert.ok(windowSize(id).width >= 1240, JSON.stringify(windowSize(id)));
  });

  it("serves the embedded files with the content security policy, which Chromium applies", async () => {
    const probe = await page.evaluate(async () => {
      const route = await fetch("/some/route");
      const script = await fetch("/assets/missing.js");
      return {
        route: route.status,
        type: route.headers.get("content-type"),
        html: (await route.text()).includes('id="root"'),
        csp: route.headers.get("content-security-policy"),
        script: script.status,
      };
    });
    assert.deepEqual(probe, {
      route: 200,
      type: "text/html; charset=utf-8",
      html: true,
      csp: "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src 'self'",
      script: 404,
    });
    const applied = await page.evaluate(async () => {
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
      window.__inlineRan = false;
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.head.append(script);
      const box = document.createElement("div");
      box.setAttribute("style", "height: 45px");
      document.body.append(box);
      await new Promise((r) => setTimeout(r, 100));
      const out = { ran: window.__inlineRan, height: getComputedStyle(box).height, violations };
      box.remove();
      script.remove();
      return out;
    });
    assert.equal(applied.ran, false);
    assert.equal(applied.height, "45px");
    assert.ok(applied.violations.some((d) => d.startsWith("script-src")), JSON.stringify(applied.violations));
  });

  it("answers the bridge: an unknown command is rejected with text and the window goes on", async () => {
    assert.deepEqual(await invoke("no_such_command"), { ok: false, rejection: "unknown command `no_such_command`" });
    assert.deepEqual((await invoke("list_quarantine")).value, []);
  });

  it("scans the planted tree with progress reaching the page", async () => {
    await page.evaluate(() => {
      window.__progress = [];
      window.__CORVELL__.listen("scan-progress", (p) => window.__progress.push(p));
    });
    await button("开始扫描").click();
    await page.waitForSelector(".results-section:not(.pending)", { timeout: 120_000 });
    await waitText("node_modules");
    await waitText("target");
    await waitText("old-session.tmp");
    const progress = await page.evaluate(() => window.__progress);
    assert.ok(progress.length >= 2, JSON.stringify(progress));
    assert.equal(progress.at(-1).percent, 100);
    await shot("2-clean-results");
  });

  it("moves the ticked findings into the quarantine: the files leave the profile, records hold C:\\ paths", async () => {
    await button("移入隔离区").click();
    await sleep(300);
    if (await bodyHas("仍要移入隔离区")) await button("仍要移入隔离区").click();
    await waitText("已安全隔离", 120_000);
    assert.equal(existsSync(nodeModules), false, "node_modules left the profile");
    assert.equal(existsSync(target), false, "target left the profile");
    assert.equal(existsSync(oldTemp), false, "the old temporary file left the profile");
    const records = itemFolders().map((item) => JSON.parse(readFileSync(join(quarantine, item, "manifest.json"), "utf8")));
    assert.ok(records.length >= 3, JSON.stringify(records));
    for (const record of records) {
      assert.match(record.originalPath, /^(\\\\\?\\)?C:\\users\\/i, record.originalPath);
    }
    await shot("3-clean-moved");
  });

  it("lists the quarantine, restores one item (bytes back) and purges the rest", async () => {
    const count = itemFolders().length;
    await nav("隔离区");
    await page.waitForFunction((n) => document.querySelectorAll(".quarantine-row").length === n, count);
    await shot("4-quarantine");
    const row = page.locator(".quarantine-row", { hasText: "node_modules" });
    await row.locator(".icon-action.restore").click();
    await waitText("已恢复到原位置");
    assert.equal(readFileSync(leftPad, "utf8"), leftPadBytes, "node_modules is back, byte for byte");
    await page.waitForFunction((n) => document.querySelectorAll(".quarantine-row").length === n, count - 1);

    await button("清空隔离区").click();
    await button("永久删除全部").click();
    await waitText("隔离区是空的");
    assert.deepEqual(itemFolders(), []);
    assert.equal(existsSync(target), false, "target is gone for good");
    await shot("5-quarantine-empty");
  });

  it("saves the settings with the key in Credential Manager, never in a file, and calls the model service", async () => {
    await nav("设置");
    const base = `http://127.0.0.1:${model.address().port}/v1`;
    await page.locator("#llm-base-url").fill(base);
    await page.locator("#llm-model").fill("fake-model");
    await page.locator("#llm-api-key").fill("sk-wine-e2e-secret");
    await button("保存设置").click();
    await waitText("模型服务设置已保存");
    const saved = JSON.parse(readFileSync(settingsFile, "utf8"));
    assert.equal(saved.llmBaseUrl, base);
    assert.equal((await invoke("get_settings")).value.hasApiKey, true);
    // Not in the settings, and not in the clear in the prefix's registry files (Wine writes
    // them lazily, so they are checked again once the app has ended).
    assertKeyNotIn([settingsFile, ...registryFiles().filter((file) => existsSync(file))]);

    await button("测试连接").click();
    await waitText("连接正常：fake model here");
    const last = modelRequests.at(-1);
    assert.equal(last.url, "/v1/chat/completions");
    assert.equal(last.auth, "Bearer sk-wine-e2e-secret");
    assert.equal(last.body.model, "fake-model");
    await shot("6-settings");
  });

  it("answers only its own page: a message from another origin gets no answer", async () => {
    await page.evaluate(() => {
      window.__answers = [];
      window.chrome.webview.addEventListener("message", (m) => window.__answers.push(m.data.id));
    });
    const request = { kind: "invoke", command: "list_quarantine", args: {} };
    driver.postWebMessageFrom("https://elsewhere.example/", { id: "foreign", message: JSON.stringify(request) });
    driver.postWebMessageFrom("https://corvell.localhost.elsewhere.example/", { id: "look-alike", message: JSON.stringify(request) });
    driver.postWebMessageFrom("https://corvell.localhost/index.html", { id: "own", message: JSON.stringify(request) });
    await page.waitForFunction(() => window.__answers.includes("own"));
    await sleep(500);
    assert.deepEqual(await page.evaluate(() => window.__answers.filter((id) => typeof id === "string")), ["own"]);
  });

  it("cancels a navigation to another origin and refuses new windows", async () => {
    await page.evaluate(() => {
      location.href = "https://elsewhere.example/";
    });
    await sleep(1000);
    assert.equal(page.url(), "https://corvell.localhost/index.html");
    assert.equal(await page.evaluate(() => typeof window.__CORVELL__), "object", "the page was not reloaded");
    const opened = await page.evaluate(() => window.open("https://elsewhere.example/popup") !== null);
    assert.ok(opened, "Chromium made the window");
    // The app handled NewWindowRequested: the driver closes the window Chromium made.
    for (let i = 0; i < 100 && driver.context.pages().length > 1; i++) await sleep(100);
    assert.equal(driver.context.pages().length, 1);
    assert.equal(driver.context.pages()[0], page);
  });

  it("opens the folder dialog, whose cancel answers null", async () => {
    const title = "选择要扫描的目录（测试）";
    const chosen = page.evaluate((text) => window.__CORVELL__.pickDirectory({ title: text }), title);
    const dialog = await waitForWindow(`^${title}$`);
    photographWindow(dialog, join(shots, "7-folder-dialog.png"));
    pressKeys(dialog, "Escape");
    assert.equal(await chosen, null);
  });

  it("ends with status 0 when the window is closed, leaving no process behind", async () => {
    const id = await waitForWindow("^岚舟 Corvell$");
    shotWindow("8-win32-window-before-close");
    pressKeys(id, "alt+F4");
    const { code, stderr } = await app.exited;
    assert.equal(code, 0, stderr);
    for (let i = 0; i < 40 && appProcesses().length > 0; i++) await sleep(250);
    assert.deepEqual(appProcesses(), []);
    assert.equal(driver.closed, true, "the view was closed");
    for (let i = 0; i < 40 && !registryFiles().every((file) => existsSync(file)); i++) await sleep(250);
    assertKeyNotIn(registryFiles().filter((file) => existsSync(file)));
  });
});

function registryFiles() {
  return [join(prefix, "user.reg"), join(prefix, "system.reg")];
}

function assertKeyNotIn(files) {
  for (const file of files) {
    const bytes = readFileSync(file);
    assert.ok(!bytes.includes("sk-wine-e2e-secret") && !bytes.includes(Buffer.from("sk-wine-e2e-secret", "utf16le")), file);
  }
}

describe("when the browser process ends", () => {
  it("the window closes and the app reports it with status 1", async () => {
    const second = await startDriver();
    try {
      const run = startApp(second.port);
      await second.connected;
      await second.page.waitForFunction(() => document.querySelector(".sidebar-disk") !== null, null, { timeout: 120_000 });
      second.raiseProcessFailed("browser-process-exited");
      const { code, stderr } = await run.exited;
      assert.equal(code, 1, stderr);
      assert.match(stderr, /^运行应用失败：the WebView2 browser process ended\r?$/m);
    } finally {
      await second.close();
    }
  });
});
