// End to end: the real app (WebKitGTK window, embedded page, bridge, back end) driven through
// WebKitWebDriver on the display given in DISPLAY, in a fixture home, with the session bus's
// Secret Service (scripts/test-e2e.sh provides Xvfb and a throwaway keyring) and a fake model
// service on 127.0.0.1. Screenshots of each page go to $CORVELL_E2E_SHOTS.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fixtureEnv, makeFixture, releaseFixture } from "./fixture.mjs";
import { Session, startDriver } from "./webdriver.mjs";

const app = process.env.CORVELL_APP;
const shots = process.env.CORVELL_E2E_SHOTS ?? "build/e2e-screenshots";
assert.ok(app && existsSync(app), "CORVELL_APP must name the built app");
mkdirSync(shots, { recursive: true });

const fixture = makeFixture();
const modelRequests = [];
let hangModel = false; // when set, the fake service keeps requests open
const hungResponses = [];
let model;
let driver;
let page;
let savedBase; // the model service address the settings test saves

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

before(async () => {
  model = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      if (hangModel) {
        hungResponses.push(response);
        return;
      }
      modelRequests.push({ url: request.url, auth: request.headers.authorization, body: JSON.parse(body) });
      response.writeHead(200, { "content-type": "application/json" });
      response.end(JSON.stringify({ choices: [{ message: { content: "  连接正常：fake model here  " } }] }));
    });
  });
  await new Promise((resolve) => model.listen(0, "127.0.0.1", resolve));
  driver = await startDriver(fixtureEnv(fixture));
  page = await Session.create(driver.base, app);
});

after(async () => {
  for (const response of hungResponses) response.destroy();
  await page?.delete();
  driver?.child.kill();
  model?.close();
  releaseFixture(fixture);
  rmSync(fixture.root, { recursive: true, force: true });
});

// In-page helpers, run through WebDriver.
const textOf = (css) => page.execute(`const e = document.querySelector(arguments[0]); return e ? e.textContent : null;`, [css]);
const bodyHas = (text) => page.execute(`return document.body.innerText.includes(arguments[0]);`, [text]);
const waitText = (text) =>
  page.waitFor(`return document.body.innerText.includes(arguments[0]);`, `text "${text}"`, [text]);
// Clicks are dispatched after the script has answered, so a WebDriver call never waits on the
// work the click starts.
async function clickButton(label) {
  const clicked = await page.execute(
    `const b = [...document.querySelectorAll("button")].find((b) => (b.textContent.trim().includes(arguments[0]) || b.getAttribute("aria-label") === arguments[0]) && !b.disabled);
     if (!b) return false; setTimeout(() => b.click(), 0); return true;`,
    [label],
  );
  assert.ok(clicked, `button "${label}" is there and enabled`);
}
async function clickLater(css) {
  const found = await page.execute(
    `const e = document.querySelector(arguments[0]); if (!e) return false; setTimeout(() => e.click(), 0); return true;`,
    [css],
  );
  assert.ok(found, `${css} is there`);
}
async function navTo(label) {
  const clicked = await page.execute(
    `const b = [...document.querySelectorAll("nav button")].find((b) => b.textContent.includes(arguments[0]));
     if (!b) return false; b.click(); return true;`,
    [label],
  );
  assert.ok(clicked, `navigation "${label}"`);
}
const invoke = (command, args = {}) =>
  page.executeAsync(`return await window.__CORVELL__.invoke(arguments[0], arguments[1]);`, [command, args]);
async function shot(name) {
  await sleep(300); // let the last frame settle
  writeFileSync(join(shots, `${name}.png`), await page.screenshot());
}
// The quarantine's item folders; its own dot files (the lock) are not items.
const itemFolders = () =>
  existsSync(fixture.quarantine) ? readdirSync(fixture.quarantine).filter((name) => !name.startsWith(".")) : [];

// The app's process: the child of WebKitWebDriver started from the app's binary.
function appPid() {
  const pid = driver.child.pid;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    for (const child of readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim().split(/\s+/)) {
      if (child && readFileSync(`/proc/${child}/cmdline`, "utf8").startsWith(app)) return Number(child);
    }
  }
  throw new Error("the app's process was not found");
}
// Gone or a zombie; the process may vanish between any two looks at /proc.
function isRunning(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

function formatBytes(n) {
  if (!Number.isFinite(n) || n <= 0) return "0 B";
  const units = ["B", "KiB", "MiB", "GiB", "TiB"];
  const e = Math.min(Math.floor(Math.log(n) / Math.log(1024)), 4);
  const v = n / 1024 ** e;
  return `${v >= 100 || e === 0 ? v.toFixed(0) : v.toFixed(1)} ${units[e]}`;
}

describe("the desktop app", () => {
  it("starts with the page, the fixture's catalog and the disk figures", async () => {
    assert.equal(await page.title(), "岚舟 Corvell");
    assert.equal(await page.url(), "corvell://app/index.html");
    const rect = await page.windowRect();
    assert.deepEqual([rect.width, rect.height], [1240, 800]);
    await page.waitFor(`return document.querySelector(".sidebar-disk") !== null;`, "the page");

    const locations = await invoke("get_scan_locations");
    assert.equal(locations.ok, true);
    const paths = locations.value.map((l) => l.path);
    assert.ok(paths.includes(fixture.documents), `catalog ${paths} has the fixture's Documents`);
    assert.ok(paths.includes(join(fixture.home, "Downloads")));
    for (const path of paths) assert.ok(!path.startsWith("/home/") || path.startsWith(fixture.root), path);
    const ticked = locations.value.filter((l) => l.defaultSelected).length;
    await waitText(`${ticked} / ${locations.value.length} 个位置已选择`);

    // The total is fixed; used and free space move while other work writes to the disk, so they
    // are compared with a fresh snapshot taken each time the panel is read.
    const snapshot = (await invoke("get_system_snapshot")).value;
    await page.waitFor(
      `return [...document.querySelectorAll(".sidebar-disk dd")].at(-1)?.textContent === arguments[0];`,
      "the disk panel's total",
      [formatBytes(snapshot.totalBytes)],
    );
    const shown = await page.execute(`return [...document.querySelectorAll(".sidebar-disk dd")].map((d) => d.textContent);`);
    for (const text of shown) assert.match(text, /^\d+(\.\d)? (B|KiB|MiB|GiB|TiB)$/);
    await shot("1-clean-start");
  });

  it("keeps the window at least 980 × 680", async () => {
    const rect = await page.command("POST", "/window/rect", { width: 600, height: 400 });
    assert.ok(rect.width >= 980 && rect.height >= 680, JSON.stringify(rect));
    const back = await page.command("POST", "/window/rect", { width: 1240, height: 800 });
    assert.deepEqual([back.width, back.height], [1240, 800]);
  });

  it("answers bridge calls: unknown commands and bad arguments are rejected with text, and the window goes on", async () => {
    const unknown = await invoke("no_such_command");
    assert.deepEqual(unknown, { ok: false, rejection: "unknown command `no_such_command`" });
    const undecodable = await invoke("save_settings", { notRequest: 1 });
    assert.equal(undecodable.ok, false);
    assert.equal(typeof undecodable.rejection, "string");
    assert.match(undecodable.rejection, /save_settings/);
    assert.equal(existsSync(fixture.settingsFile), false);
    assert.deepEqual((await invoke("list_quarantine")).value, []);
  });

  it("serves only embedded files: unknown routes get the page, a missing script answers 404", async () => {
    const probe = await page.executeAsync(`
      const route = await fetch("/some/route");
      const script = await fetch("/assets/missing.js");
      return { route: route.status, type: route.headers.get("content-type"), html: (await route.text()).includes('id="root"'),
               csp: route.headers.get("content-security-policy"), script: script.status };`);
    assert.equal(probe.ok, true, JSON.stringify(probe));
    assert.equal(probe.value.route, 200);
    assert.match(probe.value.type, /^text\/html/);
    assert.equal(probe.value.html, true);
    assert.equal(probe.value.script, 404);
    assert.equal(
      probe.value.csp,
      "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src 'self'",
    );
  });

  it("applies the content security policy: inline scripts are blocked, inline styles apply", async () => {
    const result = await page.executeAsync(`
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
      window.__inlineRan = false;
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.head.append(script);
      const box = document.createElement("div");
      box.setAttribute("style", "height: 45px; width: 77px");
      document.body.append(box);
      const style = document.createElement("style");
      style.textContent = "#csp-probe { width: 123px; }";
      document.head.append(style);
      const probe = document.createElement("div");
      probe.id = "csp-probe";
      document.body.append(probe);
      await new Promise((r) => setTimeout(r, 100));
      const out = { ran: window.__inlineRan, height: getComputedStyle(box).height, width: getComputedStyle(probe).width, violations };
      box.remove(); probe.remove(); style.remove(); script.remove();
      return out;`);
    assert.equal(result.ok, true, JSON.stringify(result));
    assert.equal(result.value.ran, false);
    assert.equal(result.value.height, "45px");
    assert.equal(result.value.width, "123px");
    assert.ok(result.value.violations.some((d) => d.startsWith("script-src")), JSON.stringify(result.value.violations));
  });

  it("scans the fixture with progress events reaching the page", async () => {
    await page.execute(`
      window.__progress = [];
      window.__CORVELL__.listen("scan-progress", (p) => window.__progress.push(p)).then((off) => (window.__stopProgress = off));`);
    await clickButton("开始扫描");
    await page.waitFor(`return document.querySelector(".results-section:not(.pending)") !== null;`, "the results");
    const progress = await page.execute(`return window.__progress;`);
    assert.ok(progress.length >= 2, `progress events: ${JSON.stringify(progress)}`);
    for (const key of ["stage", "currentRoot", "completedRoots", "totalRoots", "scannedEntries", "percent"]) {
      assert.ok(key in progress[0], key);
    }
    assert.equal(progress.at(-1).percent, 100);
    await page.execute(`window.__stopProgress();`);
    await waitText("node_modules");
    await waitText("target");
    await shot("2-clean-results");
  });

  it("moves the ticked findings into the quarantine; the files really move", async () => {
    await clickButton("移入隔离区");
    await sleep(200);
    if (await bodyHas("仍要移入隔离区")) await clickButton("仍要移入隔离区");
    await waitText("已安全隔离 2 项");
    assert.equal(existsSync(fixture.nodeModules), false);
    assert.equal(existsSync(fixture.target), false);
    const items = itemFolders();
    assert.equal(items.length, 2);
    for (const item of items) {
      assert.ok(existsSync(join(fixture.quarantine, item, "content")));
      assert.ok(existsSync(join(fixture.quarantine, item, "manifest.json")));
    }
  });

  it("restores the ticked items at once, with one confirmation and one summary", async () => {
    await navTo("隔离区");
    await page.waitFor(`return document.querySelectorAll(".quarantine-row").length === 2;`, "two quarantine rows");
    assert.equal(await textOf("nav .nav-badge"), "2");
    // No screenshot on this page: in this WebKitGTK build the WebDriver screenshot command does
    // not answer once the quarantine page has been shown, and blocks the session after it.
    await clickLater(".select-all input");
    await waitText("已选择 2 项");
    await clickButton("恢复所选");
    await page.waitFor(`return document.querySelector(".confirm-modal") !== null;`, "the restore dialog");
    assert.ok(await bodyHas("恢复所选的 2 项？"));
    const confirmed = await page.execute(
      `const b = [...document.querySelectorAll(".confirm-modal button")].find((b) => b.textContent.includes("恢复所选"));
       if (!b) return false; setTimeout(() => b.click(), 0); return true;`,
    );
    assert.ok(confirmed, "the dialog's confirm button");
    await waitText("已恢复 2 项到原位置");
    await waitText("隔离区是空的");
    assert.equal(existsSync(fixture.nodeModules), true, "node_modules is back");
    assert.equal(existsSync(fixture.target), true, "target is back");
    assert.deepEqual(itemFolders(), []);
    assert.equal(await textOf("nav .nav-badge"), null);
  });

  it("moves them again, restores one item to its place and purges the rest", async () => {
    await navTo("清理");
    await clickButton("重新扫描");
    await page.waitFor(
      `return document.querySelector(".results-section:not(.pending)") !== null && !document.querySelector(".scanning-state");`,
      "the new results",
    );
    await clickButton("移入隔离区");
    await sleep(200);
    if (await bodyHas("仍要移入隔离区")) await clickButton("仍要移入隔离区");
    await waitText("已安全隔离 2 项");
    assert.equal(itemFolders().length, 2);

    await navTo("隔离区");
    await page.waitFor(`return document.querySelectorAll(".quarantine-row").length === 2;`, "two quarantine rows");
    const firstName = await textOf(".quarantine-row");
    await clickLater(".quarantine-row .icon-action.restore");
    await waitText("已恢复到原位置");
    await page.waitFor(`return document.querySelectorAll(".quarantine-row").length === 1;`, "one quarantine row");
    const restored = firstName.includes("node_modules") ? fixture.nodeModules : fixture.target;
    assert.equal(existsSync(restored), true, `${restored} is back`);
    assert.equal(itemFolders().length, 1);

    await clickButton("清空隔离区");
    await waitText("永久删除全部");
    await clickButton("永久删除全部");
    await waitText("隔离区是空的");
    assert.deepEqual(itemFolders(), []);
    assert.equal(await textOf("nav .nav-badge"), null);
  });

  it("adds a custom directory sent through the bridge in place of the folder chooser", async () => {
    await page.execute(
      `const path = arguments[0];
       window.__CORVELL__ = { ...window.__CORVELL__, pickDirectory: async () => path };`,
      [fixture.custom],
    );
    await navTo("清理");
    await clickButton("自定义扫描位置");
    await waitText("已添加自定义扫描目录");
    const saved = JSON.parse(readFileSync(fixture.settingsFile, "utf8"));
    assert.deepEqual(saved.customPaths, [fixture.custom]);
    const locations = (await invoke("get_scan_locations")).value;
    assert.ok(locations.some((l) => l.path === fixture.custom && l.kind === "custom"));
  });

  it("quarantines, restores and purges a project on a second volume in that volume's own folder, never copying", async (t) => {
    if (!fixture.secondVolume) return t.skip("no second volume: mounting one needs root");
    // The earlier steps purged one of the home's two findings; the custom folder adds one.
    const count = [fixture.nodeModules, fixture.target, fixture.customNodeModules].filter((p) => existsSync(p)).length;
    const allFound = async () => {
      try {
        await waitText(`发现 ${count} 项`);
      } catch (error) {
        assert.fail(`${error.message}\n${(await page.execute("return document.body.innerText;")).slice(0, 3000)}`);
      }
    };
    const payload = join(fixture.customNodeModules, "x", "index.js");
    const inode = statSync(payload).ino;
    // Every location ticked, the custom folder on the second volume among them.
    await clickButton("全选");
    await waitText("5 / 5 个位置已选择");
    await clickButton("重新扫描");
    await allFound();
    await clickButton("移入隔离区");
    await sleep(200);
    if (await bodyHas("仍要移入隔离区")) await clickButton("仍要移入隔离区");
    await page.waitFor(`return /已安全隔离 \\d+ 项|项失败/.test(document.body.innerText);`, "the move's summary");
    const summary = await page.execute(`return document.body.innerText;`);
    assert.ok(summary.includes(`已安全隔离 ${count} 项`), summary.slice(0, 3000));
    assert.equal(existsSync(fixture.customNodeModules), false);
    const own = join(fixture.secondVolume, `.corvell-quarantine-${process.getuid()}`);
    const items = readdirSync(own).filter((name) => !name.startsWith("."));
    assert.equal(items.length, 1, "the volume's own folder holds its item");
    assert.equal(itemFolders().length, count - 1, "the home's folder holds the others");
    assert.equal(statSync(join(own, items[0], "content", "x", "index.js")).ino, inode, "renamed, not copied");

    await navTo("隔离区");
    await page.waitFor(`return document.querySelectorAll(".quarantine-row").length === arguments[0];`, "every item's row", [count]);
    await waitText(`位于 ${fixture.secondVolume}`);
    await clickLater(".select-all input");
    await waitText(`已选择 ${count} 项`);
    await clickButton("恢复所选");
    await page.waitFor(`return document.querySelector(".confirm-modal") !== null;`, "the restore dialog");
    const confirmed = await page.execute(
      `const b = [...document.querySelectorAll(".confirm-modal button")].find((b) => b.textContent.includes("恢复所选"));
       if (!b) return false; setTimeout(() => b.click(), 0); return true;`,
    );
    assert.ok(confirmed, "the dialog's confirm button");
    await waitText(`已恢复 ${count} 项到原位置`);
    assert.equal(statSync(payload).ino, inode, "back by a rename");

    await navTo("清理");
    await clickButton("重新扫描");
    await allFound();
    await clickButton("移入隔离区");
    await sleep(200);
    if (await bodyHas("仍要移入隔离区")) await clickButton("仍要移入隔离区");
    await waitText(`已安全隔离 ${count} 项`);
    await navTo("隔离区");
    await page.waitFor(`return document.querySelectorAll(".quarantine-row").length === arguments[0];`, "every item's row", [count]);
    await clickButton("清空隔离区");
    await waitText("永久删除全部");
    await clickButton("永久删除全部");
    await waitText("隔离区是空的");
    assert.deepEqual(readdirSync(own).filter((name) => !name.startsWith(".")), []);
    assert.equal(existsSync(fixture.customNodeModules), false);
    await navTo("清理");
  });

  it("saves the settings with a key in the Secret Service and tests the connection against the local service", async () => {
    await navTo("设置");
    await page.waitFor(`return document.getElementById("llm-base-url") !== null;`, "the settings form");
    const type = async (id, text) => {
      const element = await page.find(`#${id}`);
      await page.command("POST", `/element/${element}/clear`, {});
      await page.command("POST", `/element/${element}/value`, { text });
    };
    const base = `http://127.0.0.1:${model.address().port}/v1`;
    savedBase = base;
    await type("llm-base-url", base);
    await type("llm-model", "fake-model");
    await type("llm-api-key", "sk-e2e-secret");
    await clickButton("保存设置");
    await waitText("模型服务设置已保存");
    const settings = (await invoke("get_settings")).value;
    assert.equal(settings.llmBaseUrl, base);
    assert.equal(settings.hasApiKey, true);
    assert.ok(!readFileSync(fixture.settingsFile, "utf8").includes("sk-e2e-secret"), "the key stays out of the file");

    await clickButton("测试连接");
    await waitText("连接正常：fake model here");
    const last = modelRequests.at(-1);
    assert.equal(last.url, "/v1/chat/completions");
    assert.equal(last.auth, "Bearer sk-e2e-secret");
    assert.equal(last.body.model, "fake-model");
    await shot("3-settings");
  });
});

describe("a settings file that cannot be read", () => {
  it("still scans without the custom folders, and restoring the defaults keeps the old file beside it", async () => {
    const good = readFileSync(fixture.settingsFile, "utf8");
    writeFileSync(fixture.settingsFile, "{ not json");
    await page.command("POST", "/refresh", {});
    await waitText("设置未能读取，你添加的自定义扫描位置暂未列出");
    await waitText("未列出自定义扫描位置：设置文件格式无效：");
    const locations = (await invoke("get_scan_locations")).value;
    assert.ok(locations.length > 0 && !locations.some((l) => l.kind === "custom"), JSON.stringify(locations));
    await clickButton("开始扫描");
    await waitText("扫描结果");

    await navTo("设置");
    await waitText("设置文件已损坏，无法读取。");
    await waitText("设置文件格式无效：");
    await shot("5-settings-unreadable");
    await clickButton("恢复默认设置");
    await waitText("原设置文件已保留为：");
    const folder = join(fixture.config, "com.corvell.desktop");
    const kept = readdirSync(folder).filter((name) => name.startsWith("settings.json.broken-"));
    assert.equal(kept.length, 1, readdirSync(folder).join(", "));
    assert.equal(readFileSync(join(folder, kept[0]), "utf8"), "{ not json");
    assert.equal(existsSync(fixture.settingsFile), false);
    assert.equal((await invoke("get_settings")).ok, true);

    // The settings the later tests rely on come back.
    writeFileSync(fixture.settingsFile, good);
    await page.command("POST", "/refresh", {});
    await page.waitFor(`return document.querySelector(".sidebar-disk") !== null;`, "the page");
  });
});

describe("closing the window", () => {
  // The fake service never answers, so the command would run until the client's own 45 s limit;
  // a process that waited for running commands would outlive this test's 30 s bound.
  it("ends the process while a command is still running", { timeout: 30_000 }, async () => {
    const pid = appPid();
    hangModel = true;
    await page.execute(`window.__settled = false;
      window.__CORVELL__.invoke("test_ai_connection", {}).finally(() => (window.__settled = true)); return true;`);
    while (hungResponses.length === 0) await sleep(20);
    assert.equal(await page.execute(`return window.__settled;`), false, "the command is still running");
    await page.command("DELETE", "/window");
    while (isRunning(pid)) await sleep(20);
  });
});

// The Secret Service's default collection, locked through the Secret Service's own D-Bus call (on
// the session bus of scripts/with-test-keyring.sh); unlocking it again would need the unlock
// prompt answered, so this runs after the tests that use the key.
function keyring(object, method, ...args) {
  const run = spawnSync("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.secrets", object, method, ...args], {
    encoding: "utf8",
  });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout;
}
const login = "/org/freedesktop/secrets/collection/login";

describe("a locked keyring", () => {
  // Reading the key now opens the keyring's unlock prompt on the display, which nobody answers.
  it("opens the settings with the stored settings, and the window answers while the unlock prompt waits", async () => {
    // The keyring's prompter is started by the bus: let it open its window on the test's display.
    const shown = spawnSync("dbus-update-activation-environment", ["DISPLAY", "XAUTHORITY"], { encoding: "utf8" });
    assert.equal(shown.status, 0, shown.stderr);
    keyring("/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock", `array:objpath:${login}`);
    const locked = keyring(login, "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.Secret.Collection", "string:Locked");
    assert.match(locked, /boolean true/);

    page = await Session.create(driver.base, app);
    await page.waitFor(`return document.querySelector(".sidebar-disk") !== null;`, "the page");
    await navTo("设置");
    // The stored settings, and the key told as stored, without unlocking anything.
    await page.waitFor(
      `const url = document.getElementById("llm-base-url"), key = document.getElementById("llm-api-key");
       return url !== null && url.value === arguments[0] && key.placeholder.startsWith("已保存在");`,
      "the stored settings in the form",
      [savedBase],
    );
    const settings = await invoke("get_settings");
    assert.equal(settings.ok, true, JSON.stringify(settings));
    assert.equal(settings.value.hasApiKey, true);

    // Testing the connection reads the key: that call waits for the prompt. The window, the other
    // commands and the settings go on answering meanwhile.
    const requestsBefore = modelRequests.length;
    await page.execute(`window.__keyRead = "waiting";
      window.__CORVELL__.invoke("test_ai_connection", {}).then(() => (window.__keyRead = "answered"), (e) => (window.__keyRead = String(e)));
      return true;`);
    await sleep(1000);
    assert.deepEqual((await invoke("list_quarantine")).value, []);
    assert.equal((await invoke("get_settings")).value.hasApiKey, true);
    await navTo("清理");
    await waitText("开始扫描");
    await navTo("设置");
    await page.waitFor(`return document.getElementById("llm-model") !== null;`, "the settings form again");
    assert.equal(await page.execute(`return window.__keyRead;`), "waiting", "the key read still waits for the prompt");
    assert.equal(modelRequests.length, requestsBefore, "no model request without the key");
    await shot("4-settings-locked-keyring");

    // Saving a new key asks for the unlock too: the save shows its pending state, and the page's
    // cancel dismisses the prompt in the back end; nothing is saved, the keyring stays locked.
    const fileBefore = readFileSync(fixture.settingsFile, "utf8");
    const key = await page.find("#llm-api-key");
    await page.command("POST", `/element/${key}/value`, { text: "sk-never-stored" });
    const model = await page.find("#llm-model");
    await page.command("POST", `/element/${model}/value`, { text: "-cancelled" });
    await clickButton("保存设置");
    await waitText("正在保存");
    await sleep(1000);
    assert.equal(await bodyHas("已取消保存"), false, "the save waits for the prompt");
    await clickButton("取消");
    await waitText("已取消保存，设置和 API Key 均未更改");
    assert.equal(readFileSync(fixture.settingsFile, "utf8"), fileBefore);
    assert.match(
      keyring(login, "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.Secret.Collection", "string:Locked"),
      /boolean true/,
    );
    assert.equal(
      await page.execute(`return document.getElementById("llm-api-key").value;`),
      "sk-never-stored",
      "what was typed stays in the form, unsaved",
    );

    await page.command("DELETE", "/window");
  });
});

describe("start-up failure", () => {
  it("ends with a clear error and a non-zero status when there is no display", () => {
    const env = fixtureEnv(fixture);
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const run = spawnSync(app, [], { env, encoding: "utf8", timeout: 60_000 });
    assert.notEqual(run.status, 0);
    assert.match(run.stderr, /^运行应用失败：cannot open a display/m);
  });
});
