// The picture of the space and the projects view in a real layout: the treemap is drawn, filters
// the list by click and by keyboard, and tells its figures; the projects view windows its rows
// and ticks a project's findings; axe-core checks both in both colour schemes.
import assert from "node:assert/strict";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { launchChromium, seriousViolations, serveDist } from "./harness.mjs";

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const PROJECTS = 3000;

// Runs in the page before the app: a scan that finds two findings in each of `projects`
// projects and a few of no project.
function scriptedBridge(projects) {
  const now = Date.now();
  const artifacts = [];
  for (let p = 0; p < projects; p += 1) {
    const path = `\\\\?\\C:\\dev\\p${p}`;
    const project = {
      path,
      name: `proj${p}`,
      kind: p % 2 ? "node" : "rust",
      lastActivityAt: new Date(now - (p % 400) * 86_400_000).toISOString(),
      rebuild: p % 2 ? "npm ci" : "cargo build",
    };
    for (const [name, category] of [["node_modules", "dependencies"], ["dist", "output"]]) {
      artifacts.push({
        id: `f${p}-${name}`,
        name,
        path: `${path}\\${name}`,
        category,
        source: "Node.js",
        description: "项目依赖目录",
        risk: category === "output" ? "medium" : "low",
        riskReason: "可重建",
        sizeBytes: ((p % 50) + 1) * 1024 ** 2,
        itemCount: 10,
        modifiedAt: null,
        ageDays: 3,
        selectedByDefault: false,
        project,
      });
    }
  }
  for (let i = 0; i < 5; i += 1) {
    artifacts.push({
      id: `cache${i}`,
      name: `cache${i}`,
      path: `\\\\?\\C:\\Users\\dev\\AppData\\Local\\cache${i}`,
      category: "tool-cache",
      source: "包管理器",
      description: "缓存",
      risk: "low",
      riskReason: "可重建",
      sizeBytes: 900 * 1024 ** 2,
      itemCount: 10,
      modifiedAt: null,
      ageDays: 3,
      selectedByDefault: false,
      project: null,
    });
  }
  const answers = {
    get_scan_catalog: () => ({
      locations: [
        { id: "l1", label: "代码", path: "C:\\dev", kind: "projects", description: "", defaultSelected: true },
        { id: "l2", label: "本地应用数据", path: "C:\\Users\\dev\\AppData\\Local", kind: "daily", description: "", defaultSelected: true },
      ],
      warnings: [],
    }),
    list_quarantine: () => [],
    get_system_snapshot: () => ({ driveName: "C:\\", totalBytes: 1024 ** 4, availableBytes: 1024 ** 3, quarantineBytes: 0 }),
    get_settings: () => ({ llmBaseUrl: "https://api.openai.com/v1", llmModel: "gpt-4.1-mini", customPaths: [], retentionDays: 30, hasApiKey: false }),
    scan_artifacts: () => ({ artifacts, totalSizeBytes: 0, rootsScanned: 2, scannedEntries: 1, durationMs: 100, warnings: [] }),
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
  await page.setViewportSize({ width: 1240, height: 900 });
  await page.addInitScript(scriptedBridge, PROJECTS);
  await page.goto(server.url);
  await page.getByRole("button", { name: "开始扫描" }).click();
  await page.locator(".space-map canvas[data-drawn]").first().waitFor();
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

async function accessible(name) {
  for (const colorScheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme });
    assert.deepEqual(await seriousViolations(page), [], `${name} (${colorScheme})`);
  }
  await page.emulateMedia({ colorScheme: "light" });
}

const chip = () => page.locator(".space-filter span");
const map = () => page.getByRole("application", { name: /^空间分布图/ });

describe("picture of the space", () => {
  it("draws the findings as rectangles with a table of the same figures", async () => {
    const painted = await page.locator(".space-map canvas").first().evaluate((canvas) => {
      const context = canvas.getContext("2d");
      const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
      let coloured = 0;
      for (let i = 3; i < data.length; i += 4 * 97) if (data[i] > 0) coloured += 1;
      return coloured / (data.length / (4 * 97));
    });
    assert.ok(painted > 0.5, `painted share ${painted}`);
    const table = page.locator(".space-map table");
    assert.equal(await table.locator("tbody tr").count(), 201); // 200 largest groups and the rest
    // The largest: the projects beyond the 150 drawn of a category, as one rectangle.
    assert.deepEqual(await table.locator("tbody tr").first().locator("td").allTextContents(), [
      "代码",
      "项目依赖",
      "其余 2,850 个项目或文件夹",
      "67.5 GiB",
      "2,850",
    ]);
    await accessible("results with the picture");
  });

  it("filters the list to a rectangle by keyboard and clears with Escape", async () => {
    await map().focus();
    // The first location (the largest), then its first category, then its largest rectangle:
    // the projects beyond the 150 drawn.
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.locator("#space-map-current").textContent(), "代码 › 项目依赖 › 其余 2,850 个项目或文件夹：67.5 GiB，2,850 项");
    await page.keyboard.press("Enter");
    assert.equal(await chip().textContent(), "图中所选：代码 › 项目依赖 › 其余 2,850 个项目或文件夹 · 2,850 项");
    await page.keyboard.press("ArrowRight");
    assert.match(await page.locator("#space-map-current").textContent(), /^代码 › 项目依赖 › proj\d+：50.0 MiB，1 项$/);
    await page.keyboard.press("Enter");
    assert.match(await chip().textContent(), /^图中所选：代码 › 项目依赖 › proj\d+ · 1 项$/);
    assert.equal(await page.locator(".artifact-row").count(), 1);
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Enter");
    assert.equal(await chip().textContent(), `图中所选：代码 › 构建输出 · ${PROJECTS.toLocaleString("zh-CN")} 项`);
    await page.keyboard.press("Escape");
    assert.equal(await chip().count(), 0);
  });

  it("shows a rectangle's figures under the pointer and filters to its project on a click", async () => {
    const box = await map().boundingBox();
    await page.mouse.move(box.x + 40, box.y + 60);
    const tip = page.locator(".space-map-tip");
    await tip.waitFor();
    // The largest rectangle, top left, stands for the projects beyond the 150 drawn.
    assert.match(await tip.textContent(), /代码 › 项目依赖 › 其余 2,850 个项目或文件夹.*GiB · 2,850 项/);
    await page.mouse.click(box.x + 40, box.y + 60);
    assert.equal(await chip().textContent(), "图中所选：代码 › 项目依赖 › 其余 2,850 个项目或文件夹 · 2,850 项");
    assert.equal(await page.getByRole("list", { name: "扫描结果" }).getAttribute("aria-label"), "扫描结果");
    await page.getByRole("button", { name: "清除" }).click();
    assert.equal(await chip().count(), 0);
  });
});

describe("projects view", () => {
  it("windows the projects, sorted by idle time × size, and ticks a project's findings", async () => {
    await page.getByRole("button", { name: /^按项目/ }).click();
    const list = page.getByRole("list", { name: "项目" });
    assert.equal(Math.round(await list.evaluate((e) => e.getBoundingClientRect().height)), PROJECTS * 72);
    assert.ok((await page.locator(".project-row").count()) < 40);
    // Projects 399, 799, … 2799 are idle 399 days and as large as any (50 MiB a finding); the
    // name decides among them.
    assert.equal(await page.locator(".project-title strong").first().textContent(), "proj1199");
    await page.locator(".project-row").first().click();
    await page.getByText("已选择 2 项").waitFor();
    await page.getByRole("button", { name: "闲置超过 180 天" }).click();
    assert.match(await page.locator(".projects-count").textContent(), /^1,5\d\d 个项目/);
    await accessible("projects view");
    const shown = await page.locator(".project-slot").first().getAttribute("aria-setsize");
    await page.locator(".project-row").first().focus();
    await page.keyboard.press("End");
    await page.waitForFunction(
      (n) => document.activeElement?.closest("[aria-posinset]")?.getAttribute("aria-posinset") === n,
      shown,
    );
  });
});
