// The whole preview flow in the system's Chromium against the built page,
// served with the desktop shell's content security policy. Screenshots of
// each page land in test-output/screenshots at 1240×800 and 820×800.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { launchChromium, seriousViolations, serveDist } from "./harness.mjs";

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const shots = join(uiRoot, "test-output", "screenshots");
mkdirSync(shots, { recursive: true });

const probePage = `<!doctype html><html><head><meta charset="utf-8"><title>probe</title>
<style>#styled { width: 123px; }</style>
<script>document.title = "inline script ran";</script></head>
<body><div id="styled"></div><div id="inline" style="height: 45px"></div></body></html>`;

let server;
let chromium;
let page;
const problems = [];

before(async () => {
  server = await serveDist(join(uiRoot, "dist"), { "/csp-probe.html": probePage });
  chromium = await launchChromium();
  page = await chromium.context.newPage();
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console error: ${message.text()}`);
  });
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

// Every screen is drawn, photographed and checked by axe-core in both colour schemes: no
// serious or critical violation, contrast included.
const accessibility = [];
// A screen already checked at another width is only photographed (`schemes` empty); the
// scanning block may be gone by the time it is scrolled to, since the preview scan is short.
async function shot(name, locator, schemes = ["light", "dark"]) {
  if (locator) await locator.scrollIntoViewIfNeeded({ timeout: 2000 }).catch(() => undefined);
  await page.screenshot({ path: join(shots, `${name}.png`) });
  for (const colorScheme of schemes) {
    await page.emulateMedia({ colorScheme });
    for (const v of await seriousViolations(page)) accessibility.push(`${name} (${colorScheme}): ${v}`);
  }
  await page.emulateMedia({ colorScheme: "light" });
}

const toast = () => page.locator(".toast");
const toastText = () => page.locator(".toast > span").textContent();
const nav = (label) => page.getByRole("navigation", { name: "主导航" }).getByRole("button", { name: label });

describe("content security policy", () => {
  it("blocks inline scripts and keeps inline styles", async () => {
    await page.goto(`${server.url}/csp-probe.html`);
    assert.equal(await page.title(), "probe");
    assert.equal(await page.locator("#styled").evaluate((e) => getComputedStyle(e).width), "123px");
    assert.equal(await page.locator("#inline").evaluate((e) => getComputedStyle(e).height), "45px");
    problems.length = 0; // the blocked inline script is reported on the console, as it should be
  });
});

describe("first screen with the desktop bridge", () => {
  it("draws the catalog in its first frame and loads the other pages' chunks after it", async () => {
    const tab = await chromium.context.newPage();
    const errors = [];
    tab.on("pageerror", (error) => errors.push(error.message));
    await tab.addInitScript(() => {
      const catalog = [{ id: "tmp", label: "临时文件", path: "C:\\Temp", kind: "daily", description: "", defaultSelected: true }];
      const answers = {
        get_scan_catalog: { locations: catalog, warnings: [] },
        list_quarantine: [],
        get_system_snapshot: { driveName: "C:\\", totalBytes: 2 ** 40, availableBytes: 2 ** 39, quarantineBytes: 0 },
        get_settings: { llmBaseUrl: "", llmModel: "", customPaths: [], retentionDays: 30, hasApiKey: false },
      };
      window.__sent = [];
      window.__CORVELL__ = {
        invoke: async (command) => {
          window.__sent.push(command);
          return answers[command];
        },
        listen: async () => () => {},
        pickDirectory: async () => null,
      };
      // What the page showed, each time it changed: the catalog's loading notice ever, and the
      // scripts asked for by the time the catalog first appeared.
      window.__loadingShown = false;
      new MutationObserver(() => {
        if (!document.body) return;
        const text = document.body.innerText;
        if (text.includes("正在读取扫描位置")) window.__loadingShown = true;
        if (!window.__scriptsAtCatalog && /1 \/ 1 个位置已选择/.test(text)) {
          window.__scriptsAtCatalog = performance.getEntriesByType("resource").map((e) => e.name.split("/").pop());
        }
      }).observe(document, { childList: true, subtree: true, characterData: true });
    });
    await tab.goto(server.url);
    await tab.getByText("1 / 1 个位置已选择").waitFor();
    const seen = await tab.evaluate(() => ({ loading: window.__loadingShown, scripts: window.__scriptsAtCatalog, sent: window.__sent }));
    assert.equal(seen.loading, false, "the catalog's loading notice was drawn");
    assert.deepEqual(seen.sent.slice(0, 4), ["get_scan_catalog", "list_quarantine", "get_system_snapshot", "get_settings"]);
    assert.deepEqual(seen.sent.length, 4, `each start-up request is sent once: ${seen.sent}`);
    const deferredViews = seen.scripts.filter((name) => /^(ResultsView|QuarantinePage|SettingsPage)-/.test(name));
    assert.deepEqual(deferredViews, [], `views the first screen does not show were loaded before it: ${seen.scripts}`);
    // The other pages come once the first screen is drawn, served like the first script.
    await tab.getByRole("navigation", { name: "主导航" }).getByRole("button", { name: "设置" }).click();
    await tab.locator(".settings-form").waitFor();
    await tab.getByRole("navigation", { name: "主导航" }).getByRole("button", { name: /隔离区/ }).click();
    await tab.getByText("隔离区是空的").waitFor();
    assert.deepEqual(errors, []);
    await tab.close();
  });
});

describe("a view whose chunk cannot be loaded", () => {
  it("says so in its place, keeps the window and its other pages, and loads it on a retry", async () => {
    const tab = await chromium.context.newPage();
    const chunk = /\/assets\/SettingsPage-[^/]*\.js$/;
    await tab.route(chunk, (route) => route.abort());
    await tab.goto(server.url);
    await tab.getByText("8 / 8 个位置已选择").waitFor();
    const nav = tab.getByRole("navigation", { name: "主导航" });
    await nav.getByRole("button", { name: "设置" }).click();
    const failure = tab.getByRole("alert");
    await failure.waitFor();
    assert.match(await failure.textContent(), /未能读取设置界面/);
    await nav.getByRole("button", { name: /隔离区/ }).click();
    await tab.locator(".quarantine-summary").waitFor();
    await nav.getByRole("button", { name: /清理/ }).click();
    await tab.getByText("8 / 8 个位置已选择").waitFor();
    await tab.unroute(chunk);
    await nav.getByRole("button", { name: "设置" }).click();
    await tab.getByRole("alert").getByRole("button", { name: "重试" }).click();
    await tab.locator(".settings-form").waitFor();
    await tab.close();
  });
});

describe("preview flow", () => {
  it("starts in preview mode with the catalog and disk figures and no error", async () => {
    const violations = [];
    await page.exposeFunction("reportViolation", (text) => violations.push(text));
    await page.addInitScript(() => {
      document.addEventListener("securitypolicyviolation", (e) => window.reportViolation(`${e.violatedDirective} ${e.blockedURI}`));
    });
    await page.goto(server.url);
    await page.getByText("8 / 8 个位置已选择").waitFor();
    assert.equal(await page.title(), "岚舟 Corvell");
    assert.equal(await page.locator('link[rel="icon"]').getAttribute("href"), "/favicon.svg");
    assert.equal(await page.locator(".brand-mark img").evaluate((img) => img.naturalWidth > 0), true);
    assert.equal(await page.locator(".sidebar-meter span").getAttribute("style"), "width: 59%;");
    assert.equal(await toast().count(), 0);
    // Design tokens and fonts as the page is drawn.
    const blue = await page.locator(".scan-button").evaluate((b) => getComputedStyle(b).backgroundColor);
    assert.equal(blue, "rgb(15, 108, 189)");
    const sidebarWidth = await page.locator(".sidebar").evaluate((e) => e.getBoundingClientRect().width);
    assert.equal(Math.round(sidebarWidth), 255); // 20.6vw of 1240 px
    await shot("1240-1-scan-ready");
    assert.deepEqual(violations, []);
  });

  it("scans with visible progress and shows the sample results", async () => {
    await page.getByRole("button", { name: "开始扫描" }).click();
    const block = page.locator(".scanning-state");
    await block.waitFor();
    await shot("1240-2-scanning", block, []);
    await page.locator(".results-section").waitFor();
    assert.equal(await toastText(), "扫描完成，找到 6 个可清理项");
    assert.equal(await page.getByText("发现 6 项，占用空间 20.3 GiB").count(), 1);
    assert.equal(await page.getByRole("checkbox").count(), 6);
    await shot("1240-3-results", page.locator(".results-section"));
  });

  it("reviews the selection, asks before moving a personal file and moves the ticked findings", async () => {
    await page.getByRole("checkbox", { name: /^meeting-recording\.mp4/ }).click();
    await page.getByText("已选择 5 项").waitFor();
    await page.getByRole("button", { name: "模型复核" }).click();
    await page.getByText("已选项目均为可重建产物。建议先隔离，并在确认项目能正常构建后再永久删除。").waitFor();
    await page.getByRole("button", { name: "移入隔离区" }).click();
    const dialog = page.getByRole("dialog", { name: "所选项目包含个人文件" });
    await dialog.waitFor();
    await shot("1240-4-personal-confirm");
    await dialog.getByRole("button", { name: "仍要移入隔离区" }).click();
    await page.getByText("已安全隔离 5 项").waitFor();
    assert.equal(await page.getByText("发现 1 项，占用空间 842 MiB").count(), 1);
    assert.equal(await page.locator("nav .nav-badge").textContent(), "5");
  });

  it("restores one entry and purges the rest from the quarantine page", async () => {
    await nav(/隔离区/).click();
    await page.getByRole("heading", { name: "隔离区" }).waitFor();
    assert.equal(await page.locator(".quarantine-row").count(), 5);
    await shot("1240-5-quarantine");
    await page.getByRole("button", { name: /^恢复 / }).first().click();
    await page.getByText("已恢复到原位置").waitFor();
    assert.equal(await page.locator(".quarantine-row").count(), 4);
    await page.getByRole("button", { name: "清空隔离区" }).click();
    const dialog = page.getByRole("alertdialog", { name: "永久清空隔离区？" });
    await dialog.waitFor();
    await shot("1240-6-purge-all");
    await dialog.getByRole("button", { name: "永久删除全部" }).click();
    await page.getByText(/^已永久删除 4 项，释放 /).waitFor();
    await page.getByText("隔离区是空的").waitFor();
    assert.equal(await page.locator("nav .nav-badge").count(), 0);
  });

  it("saves a key on the settings page and tests the connection", async () => {
    await nav("设置").click();
    await page.getByText("尚未保存密钥").waitFor();
    await page.getByLabel("API 密钥").fill("sk-preview");
    await page.getByRole("button", { name: "保存设置" }).click();
    await page.getByText("模型服务设置已保存").waitFor();
    await page.getByText("密钥已保存").waitFor();
    await page.getByRole("button", { name: "测试连接" }).click();
    await page.getByText("连接测试成功").waitFor();
    await shot("1240-7-settings");
  });

  it("draws every page as an icon rail at 820 px width", async () => {
    await page.setViewportSize({ width: 820, height: 800 });
    const rail = await page.locator(".sidebar").evaluate((e) => e.getBoundingClientRect().width);
    assert.equal(Math.round(rail), 76);
    assert.equal(await page.locator(".sidebar-disk").isVisible(), false);
    await shot("820-5-settings", undefined, []);
    await nav("清理").click();
    await shot("820-1-clean", page.locator(".scope-section"));
    await page.getByRole("button", { name: "重新扫描" }).click();
    await page.locator(".scanning-state").waitFor();
    await shot("820-2-scanning", page.locator(".scanning-state"), []);
    await page.locator(".results-section:not(.pending)").waitFor();
    await shot("820-3-results", page.locator(".results-section"), []);
    await page.getByRole("button", { name: "移入隔离区" }).click();
    await page.getByText(/^已安全隔离 4 项/).waitFor();
    await nav(/隔离区/).click();
    await page.locator(".quarantine-row").first().waitFor();
    assert.equal(await page.locator("nav .nav-badge").textContent(), "4");
    await shot("820-4-quarantine");
    await page.setViewportSize({ width: 1240, height: 800 });
  });

  it("wraps the category tabs with their counts at 980 px and at 150 % zoom, none cut off", async () => {
    await nav("清理").click();
    await page.getByRole("button", { name: "重新扫描" }).click();
    await page.locator(".results-section:not(.pending)").waitFor();
    // 150 % zoom of the 1240 × 800 window is a layout viewport of 827 × 533 CSS pixels.
    for (const [width, height] of [
      [980, 680],
      [827, 533],
    ]) {
      await page.setViewportSize({ width, height });
      const tabs = page.getByRole("group", { name: "按分类筛选" }).getByRole("button");
      assert.equal(await tabs.count(), 12);
      const clipped = await page.locator(".filter-row").evaluate((row) => {
        const box = row.getBoundingClientRect();
        return [...row.querySelectorAll("button")]
          .filter((b) => {
            const r = b.getBoundingClientRect();
            return r.left < box.left || r.right > box.right || r.width === 0;
          })
          .map((b) => b.textContent);
      });
      assert.deepEqual(clipped, [], `tabs cut off at ${width} px`);
      assert.match(await tabs.first().textContent(), /^全部 \d+$/);
      await shot(`${width}-results-tabs`, page.locator(".results-toolbar"), width === 980 ? ["light", "dark"] : ["light"]);
    }
    await page.setViewportSize({ width: 1240, height: 800 });
  });

  it("found no serious accessibility violation on any screen", () => {
    assert.deepEqual(accessibility, []);
  });

  it("logged no page or console errors", () => {
    assert.deepEqual(problems, []);
  });
});
