// A long results list in a real layout: rows keep their fixed height, the
// list scrolls to the last finding, and ticks far down the list count.
import assert from "node:assert/strict";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { launchChromium, serveDist } from "./harness.mjs";

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const COUNT = 5000;

// Runs in the page before the app: a scripted bridge with one location and
// a scan that finds COUNT findings.
function scriptedBridge(count) {
  const artifacts = Array.from({ length: count }, (_, i) => ({
    id: `f${i}`,
    name: `item${i}`,
    path: `\\\\?\\C:\\dev\\p${i}\\node_modules`,
    category: i % 2 ? "dependencies" : "build",
    source: "Node.js",
    description: "项目依赖目录，可通过包管理器重新安装",
    risk: "low",
    riskReason: "可重建",
    sizeBytes: (count - i) * 1024,
    itemCount: 10,
    modifiedAt: null,
    ageDays: 3,
    selectedByDefault: false,
  }));
  const answers = {
    get_scan_catalog: () => ({
      locations: [{ id: "l1", label: "文档中的项目", path: "C:\\dev", kind: "projects", description: "", defaultSelected: true }],
      warnings: [],
    }),
    list_quarantine: () => [],
    get_system_snapshot: () => ({ driveName: "C:\\", totalBytes: 1024 ** 4, availableBytes: 1024 ** 3, quarantineBytes: 0 }),
    get_settings: () => ({ llmBaseUrl: "https://api.openai.com/v1", llmModel: "gpt-4.1-mini", customPaths: [], retentionDays: 30, hasApiKey: false }),
    quarantine_items: () => ({ succeeded: 0, failed: 0, reclaimedBytes: 0, items: [] }),
    scan_artifacts: () => ({ artifacts, totalSizeBytes: 0, rootsScanned: 1, scannedEntries: count, durationMs: 100, warnings: [] }),
  };
  window.__CORVELL__ = {
    invoke: async (command) => answers[command](),
    listen: async () => () => {},
    pickDirectory: async () => null,
  };
}

let server;
let chromium;
let page;

before(async () => {
  server = await serveDist(join(uiRoot, "dist"));
  chromium = await launchChromium();
  page = await chromium.context.newPage();
  await page.addInitScript(scriptedBridge, COUNT);
  await page.goto(server.url);
  await page.getByRole("button", { name: "开始扫描" }).click();
  await page.locator(".results-section:not(.pending) .artifact-row").first().waitFor();
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

describe("long results list", () => {
  it("brings the results into view with focus, keeps a window of fixed-height rows and reaches the last finding", async () => {
    // After the scan the results are in view and their summary has focus.
    await page.waitForFunction(() => document.activeElement?.classList.contains("results-summary"));
    const summary = await page.locator(".results-summary").boundingBox();
    assert.ok(summary.y >= 0 && summary.y < 800, `summary at ${summary.y}`);

    // One scroller: the list is as tall as all its rows and does not scroll on its own.
    const list = page.getByRole("list", { name: "扫描结果" });
    assert.equal(Math.round(await list.evaluate((e) => e.getBoundingClientRect().height)), COUNT * 78);
    assert.equal(await list.evaluate((e) => e.scrollHeight > e.clientHeight), false);
    assert.ok((await page.locator(".artifact-row").count()) < 30);
    const heights = await page.locator(".artifact-row").evaluateAll((rows) => rows.map((r) => r.getBoundingClientRect().height));
    assert.ok(heights.every((h) => h === 78), `row heights ${heights}`);

    await page.locator(".workspace").evaluate((e) => {
      e.scrollTop = e.scrollHeight / 2;
    });
    // The selection bar stays in view at the bottom while the list scrolls under it.
    const bar = await page.locator(".selection-bar").boundingBox();
    assert.ok(bar.y + bar.height <= 800 && bar.y > 600, `selection bar at ${bar.y}`);
    await page.locator(".workspace").evaluate((e) => {
      e.scrollTop = e.scrollHeight;
    });
    const last = page.getByRole("checkbox", { name: new RegExp(`^item${COUNT - 1}\\s`) });
    await last.waitFor();
    await last.click();
    await page.getByText("已选择 1 项").waitFor();
    assert.equal(await last.getAttribute("aria-checked"), "true");
    const slot = page.locator(`[aria-posinset="${COUNT}"]`);
    assert.equal(await slot.getAttribute("aria-setsize"), String(COUNT));
  });

  it("walks rows with the arrow keys across the window's edge", async () => {
    await page.locator(".workspace").evaluate((e) => {
      e.scrollTop = 0;
    });
    const firstRow = page.getByRole("checkbox", { name: /^item0\s/ });
    await firstRow.focus();
    // Each press moves one row; the next press waits until the row is focused, since a row
    // beyond the window's edge is drawn by the press before it.
    for (let i = 0; i < 40; i += 1) {
      await page.keyboard.press("ArrowDown");
      await page.waitForFunction(
        (want) => document.activeElement?.closest("[aria-posinset]")?.getAttribute("aria-posinset") === want,
        String(i + 2),
      );
    }
    const focused = await page.evaluate(() => document.activeElement?.closest("[aria-posinset]")?.getAttribute("aria-posinset"));
    assert.equal(focused, "41");
    await page.keyboard.press("Space");
    await page.getByText("已选择 2 项").waitFor();
    // One tab stop: Tab leaves the list for the next control instead of walking its rows.
    assert.equal(await page.locator(".artifact-row[tabindex='0']").count(), 1);
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.closest(".artifact-list") == null), true);
  });

  it("shows a toast without covering the move button", async () => {
    await page.getByRole("button", { name: "移入隔离区" }).click();
    const toast = await page.locator(".toast").boundingBox();
    const move = await page.getByRole("button", { name: "移入隔离区" }).boundingBox();
    const overlaps = toast.x < move.x + move.width && move.x < toast.x + toast.width && toast.y < move.y + move.height && move.y < toast.y + toast.height;
    assert.equal(overlaps, false, `toast ${JSON.stringify(toast)} covers ${JSON.stringify(move)}`);
  });
});
