// The quarantine page at scale and the page's states in a real layout, through a scripted
// bridge: 100,000 entries drawn as a small window of rows, batch restore, a dialog that keeps
// focus, start-up loads that fail or never answer, and a scan in progress; axe-core checks each.
import assert from "node:assert/strict";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { TOAST_MS, launchChromium, seriousViolations, serveDist } from "./harness.mjs";

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const COUNT = 100_000;

// Runs in the page before the app. `mode` "healthy" answers everything (the quarantine holds
// COUNT entries and restores really remove them); "failing" rejects every start-up command;
// "pending" never answers them.
function scriptedBridge({ count, mode }) {
  const categories = ["dependencies", "build", "output", "environment", "tool-cache"];
  let entries = Array.from({ length: count }, (_, i) => ({
    id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
    name: `entry${i}`,
    originalPath: `C:\\Users\\dev\\projects\\p${i}\\node_modules`,
    category: categories[i % categories.length],
    sizeBytes: 1024 * (i + 1),
    itemCount: 10,
    quarantinedAt: new Date(Date.UTC(2026, 0, 1) - i * 60_000).toISOString(),
  }));
  window.__restored = [];
  const healthy = {
    get_scan_catalog: () => ({
      locations: [{ id: "l1", label: "文档中的项目", path: "C:\\dev", kind: "projects", description: "", defaultSelected: true }],
      warnings: [],
    }),
    list_quarantine: () => entries,
    get_system_snapshot: () => ({ driveName: "C:\\", totalBytes: 512e9, availableBytes: 100e9, quarantineBytes: 0 }),
    get_settings: () => ({ llmBaseUrl: "https://api.openai.com/v1", llmModel: "gpt-4.1-mini", customPaths: ["D:\\work"], retentionDays: 30, hasApiKey: false }),
    scan_artifacts: () => {
      if (window.__failScan === "rejected") return Promise.reject("扫描任务异常终止：task panicked");
      if (window.__failScan === "stopped") {
        const artifact = (id) => ({ id, name: id, path: `C:\\dev\\${id}\\node_modules`, category: "dependencies", source: "Node.js",
          description: "项目依赖目录", risk: "low", riskReason: "可重建", sizeBytes: 4096, itemCount: 3, modifiedAt: null, ageDays: 3,
          selectedByDefault: true, allocatedBytes: 8192 });
        return { artifacts: [artifact("a"), artifact("b")], totalSizeBytes: 8192, rootsScanned: 2, scannedEntries: 90, durationMs: 40,
          warnings: [], totalAllocatedBytes: 16384, failure: "扫描任务异常终止：task panicked: std::bad_alloc", unfinishedRoots: ["D:\\work"] };
      }
      return new Promise(() => {});
    },
    restore_items: ({ request }) => {
      const ids = new Set(request.ids);
      window.__restored.push(request.ids.length);
      entries = entries.filter((e) => !ids.has(e.id));
      return { succeeded: ids.size, failed: 0, reclaimedBytes: 0, items: [] };
    },
  };
  const failures = {
    get_scan_catalog: "无法读取扫描位置：拒绝访问。 (os error 5)",
    list_quarantine: "无法读取隔离区：拒绝访问。 (os error 5)",
    get_system_snapshot: "无法读取磁盘信息：设备未就绪。 (os error 21)",
    get_settings: "设置文件格式无效：expected value at line 1 column 1",
  };
  let progress = () => {};
  window.__emitProgress = (payload) => progress(payload);
  window.__CORVELL__ = {
    invoke: async (command, args) => {
      if (mode === "failing" && failures[command]) throw failures[command];
      if (mode === "pending" && failures[command]) return new Promise(() => {});
      return healthy[command](args);
    },
    listen: async (_event, handler) => {
      progress = handler;
      return () => {};
    },
    pickDirectory: async () => null,
  };
}

let server;
let chromium;

before(async () => {
  server = await serveDist(join(uiRoot, "dist"));
  chromium = await launchChromium();
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

// With `clock` the page's timers run on an installed clock, which flows as usual until the test
// moves it on.
async function open(mode, count = 0, { clock = false } = {}) {
  const page = await chromium.context.newPage();
  if (clock) await page.clock.install();
  await page.addInitScript(scriptedBridge, { count, mode });
  await page.goto(server.url);
  return page;
}

/** Moves the page's clock past the time a toast stays, so what is still shown is not a toast. */
const outlastToasts = (page) => page.clock.runFor(TOAST_MS + 1);

const focusInDialog = (page) => page.evaluate(() => document.activeElement?.closest(".confirm-modal") != null);

describe("quarantine page with 100,000 entries", () => {
  let page;
  before(async () => {
    page = await open("healthy", COUNT);
    await page.getByRole("navigation", { name: "主导航" }).getByRole("button", { name: /隔离区/ }).click();
    await page.locator(".quarantine-row").first().waitFor();
  });
  after(() => page.close());

  it("draws a small window of rows and scrolls to the last entry", async () => {
    assert.equal(await page.locator(".quarantine-summary strong").first().textContent(), "100,000");
    assert.ok((await page.locator(".quarantine-row").count()) < 30);
    // The page is the one scroller: the list is as tall as its rows.
    await page.locator(".workspace").evaluate((e) => {
      e.scrollTop = e.scrollHeight;
    });
    await page.getByRole("checkbox", { name: `选择 entry${COUNT - 1}` }).waitFor();
    assert.ok((await page.locator(".quarantine-row").count()) < 30);
    assert.equal(await page.locator(`[aria-posinset="${COUNT}"]`).getAttribute("aria-setsize"), String(COUNT));
    assert.deepEqual(await seriousViolations(page), []);
  });

  it("keeps its header buttons whole at the window's minimum width and opens every page at its top", async () => {
    await page.setViewportSize({ width: 980, height: 700 });
    const heights = await page.locator(".page-header-actions button").evaluateAll((buttons) =>
      buttons.map((b) => [b.textContent, b.getBoundingClientRect().height]),
    );
    assert.ok(heights.every(([, h]) => h <= 44), `header buttons wrap inside their text: ${JSON.stringify(heights)}`);
    const nav = page.getByRole("navigation", { name: "主导航" });
    await nav.getByRole("button", { name: "设置" }).click();
    await nav.getByRole("button", { name: /隔离区/ }).click();
    assert.equal(await page.locator(".workspace").evaluate((e) => e.scrollTop), 0);
    assert.ok((await page.getByRole("heading", { level: 1, name: "隔离区" }).boundingBox()).y >= 0);
    await page.setViewportSize({ width: 1240, height: 800 });
  });

  it("keeps focus inside a dialog across Tab and Shift+Tab, closes on Escape and gives focus back", async () => {
    const opener = page.getByRole("button", { name: "清空隔离区" });
    await opener.focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("alertdialog", { name: "永久清空隔离区？" });
    await dialog.waitFor();
    assert.equal(await dialog.getAttribute("aria-describedby") !== null, true);
    for (const key of ["Tab", "Tab", "Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab"]) {
      await page.keyboard.press(key);
      assert.ok(await focusInDialog(page), `focus stays in the dialog after ${key}`);
    }
    // The page behind is inert: a click there does nothing.
    assert.equal(await page.evaluate(() => document.querySelector("main").inert), true);
    assert.deepEqual(await seriousViolations(page), []);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await page.waitForFunction(() => document.activeElement?.textContent?.includes("清空隔离区"));
  });

  it("restores a whole category at once and redraws the list", async () => {
    await page.getByRole("combobox", { name: "分类" }).selectOption("build");
    await page.getByRole("checkbox", { name: "全选当前 20,000 项" }).check();
    await page.getByText("已选择 20,000 项").waitFor();
    await page.getByRole("button", { name: "恢复所选" }).click();
    const dialog = page.getByRole("dialog", { name: "恢复所选的 20,000 项？" });
    await dialog.getByRole("button", { name: "恢复所选" }).click();
    await page.locator(".toast", { hasText: "已恢复 20,000 项到原位置" }).waitFor();
    assert.deepEqual(await page.evaluate(() => window.__restored), [20_000]);
    await page.getByText("没有符合筛选条件的隔离项目").waitFor();
    await page.waitForFunction(() => document.activeElement?.closest(".quarantine-page") != null);
    await page.getByRole("combobox", { name: "分类" }).selectOption("all");
    await page.getByText("全选当前 80,000 项").waitFor();
  });
});

describe("start-up states", () => {
  it("shows each failed load in its own place, lasting past any toast, with a retry", async () => {
    const page = await open("failing", 0, { clock: true });
    const alerts = page.getByRole("alert");
    await page.getByText("未能读取扫描位置").waitFor();
    await outlastToasts(page);
    const texts = await alerts.allTextContents();
    assert.ok(texts.some((t) => t.includes("无法读取扫描位置：拒绝访问。 (os error 5)")), texts.join(" | "));
    assert.ok(texts.some((t) => t.includes("无法读取磁盘信息：设备未就绪。 (os error 21)")), texts.join(" | "));
    assert.equal(await page.getByText(/\b0 B/).filter({ visible: true }).count(), 0);
    assert.deepEqual(await seriousViolations(page), []);
    await page.getByRole("navigation", { name: "主导航" }).getByRole("button", { name: /隔离区/ }).click();
    await page.getByText("无法读取隔离区：拒绝访问。 (os error 5)").waitFor();
    await page.getByRole("navigation", { name: "主导航" }).getByRole("button", { name: "设置" }).click();
    await page.getByText("设置文件格式无效：expected value at line 1 column 1").waitFor();
    assert.ok((await page.getByRole("button", { name: "重试" }).count()) >= 2);
    assert.deepEqual(await seriousViolations(page), []);
    await page.close();
  });

  it("shows loading until the answers arrive, and a scan's progress", async () => {
    const page = await open("pending");
    await page.getByText("正在读取扫描位置…").waitFor();
    assert.ok((await page.getByText("正在读取磁盘空间…").count()) >= 1);
    assert.deepEqual(await seriousViolations(page), []);
    await page.close();

    const scanning = await open("healthy");
    await scanning.getByText("1 / 1 个位置已选择").waitFor();
    await scanning.getByRole("button", { name: "开始扫描" }).click();
    await scanning.evaluate(() =>
      window.__emitProgress({ stage: "正在扫描", currentRoot: "C:\\dev", completedRoots: 0, totalRoots: 1, scannedEntries: 500, percent: 37 }),
    );
    await scanning.getByText("扫描进度：正在扫描 25%").waitFor({ state: "attached" });
    assert.deepEqual(await seriousViolations(scanning), []);
    await scanning.emulateMedia({ colorScheme: "dark" });
    assert.deepEqual(await seriousViolations(scanning), []);
    await scanning.close();
  });

  for (const [how, listed] of [["rejected", 0], ["stopped", 2]]) {
  it(`leaves the panel of a ${how} scan with a retry in place of the results, and ${listed} findings marked incomplete`, async () => {
    const page = await open("healthy", 0, { clock: true });
    await page.getByText("1 / 1 个位置已选择").waitFor();
    await page.evaluate((value) => {
      window.__failScan = value;
    }, how);
    await page.getByRole("button", { name: "开始扫描" }).click();
    const panel = page.getByRole("alert", { name: "扫描未完成" });
    await panel.waitFor();
    assert.ok((await panel.textContent()).includes("扫描任务异常终止：task panicked"));
    if (listed > 0) {
      assert.ok((await panel.textContent()).includes("D:\\work"));
      await page.getByText("结果不完整：只含已扫描完的位置").waitFor();
      await page.getByText(`发现 ${listed} 项，占用空间 16.0 KiB`).waitFor();
    } else {
      assert.equal(await page.locator(".results-section").count(), 0);
    }
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains("scan-failure")), true);
    await outlastToasts(page);
    assert.equal(await panel.isVisible(), true);
    assert.deepEqual(await seriousViolations(page), []);
    await page.emulateMedia({ colorScheme: "dark" });
    assert.deepEqual(await seriousViolations(page), []);
    await page.close();
  });
  }
});
