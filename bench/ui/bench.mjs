// Results-list benchmark: 50,000 synthetic findings injected through a
// scripted bridge into the built page (ui/dist) in headless Chromium.
// Every figure is printed next to the same operation on a 1,000-finding
// list measured in the same run, and as a ratio to it. Then the quarantine
// page with 100,000 entries: opening it, ticking all, and a batch restore's
// answer until the list is redrawn, each as a ratio to the results list's
// nearest figure of the same run (first render, select all, filter change).
//
//   npm --prefix ui ci && npm --prefix ui run build && node bench/ui/bench.mjs
//   DIST=<folder> names another built page (e.g. a copy of an earlier build, to compare);
//   RESULTS_ONLY=1 leaves out the quarantine page.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, serveDist } from "../../ui/tests/browser/harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const dist = process.env.DIST ?? join(here, "..", "..", "ui", "dist");
const LARGE = 50_000;
const QUARANTINE = 100_000;
const BASELINE = 1_000;
const REPEATS = 15;

// Runs in the page before the app: a bridge whose scan answers with n
// generated findings and notes the moment it resolves.
function installBenchBridge() {
  const n = Number(new URLSearchParams(location.search).get("findings"));
  const q = Number(new URLSearchParams(location.search).get("quarantine") ?? 0);
  const qCategories = ["dependencies", "build", "output", "environment", "tool-cache"];
  let entries = Array.from({ length: q }, (_, i) => ({
    id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
    name: i % 7 === 0 ? `target${i % 97}` : "node_modules",
    originalPath: `\\\\?\\C:\\Users\\dev\\projects\\proj-${i}\\node_modules`,
    category: qCategories[i % qCategories.length],
    sizeBytes: (i % 5000) * 1024 * 1024 + 1,
    itemCount: (i % 400) + 1,
    quarantinedAt: new Date(Date.UTC(2026, 11, 1) - i * 60_000).toISOString(),
  }));
  let seed = 42;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const kinds = [
    ["node_modules", "dependencies", "Node.js", "low", true],
    ["target", "build", "Rust", "low", true],
    ["__pycache__", "build", "Python", "low", true],
    [".venv", "environment", "Python", "medium", false],
    ["dist", "output", "Vite", "low", true],
    ["coverage", "reports", "Jest", "low", true],
    ["构建缓存", "tool-cache", "Gradle", "low", true],
    ["setup.exe", "downloads", "下载", "high", false],
    ["crash.dmp", "logs", "系统", "medium", false],
    ["recording.mp4", "large-file", "个人文件", "high", false],
  ];
  const artifacts = [];
  for (let i = 0; i < n; i += 1) {
    const [name, category, source, risk, selectedByDefault] = kinds[i % kinds.length];
    const path = `\\\\?\\C:\\Users\\dev\\projects\\proj-${i}\\${name}`;
    artifacts.push({
      id: i.toString(16).padStart(16, "0"),
      name: i % 7 === 0 ? `${name}${i % 97}` : name,
      path,
      category,
      source,
      description: "基准测试生成的清理项",
      risk,
      riskReason: "基准",
      sizeBytes: Math.floor(random() * 4 * 1024 ** 3) + 1,
      itemCount: Math.floor(random() * 50000) + 1,
      modifiedAt: null,
      ageDays: i % 13 === 0 ? null : Math.floor(random() * 400),
      selectedByDefault,
      // Seven findings in ten belong to a project (three findings a project).
      project:
        i % 10 < 7
          ? {
              path: `\\\\?\\C:\\Users\\dev\\projects\\proj-${Math.floor(i / 3)}`,
              name: `proj-${Math.floor(i / 3)}`,
              kind: "node",
              lastActivityAt: new Date(Date.UTC(2026, 11, 1) - (i % 500) * 86_400_000).toISOString(),
              rebuild: "npm ci",
            }
          : null,
    });
  }
  const report = {
    artifacts,
    totalSizeBytes: artifacts.reduce((s, a) => s + a.sizeBytes, 0),
    rootsScanned: 3,
    scannedEntries: n * 40,
    durationMs: 9000,
    warnings: [],
  };
  const locations = [
    { id: "a1", label: "文档中的项目", path: "C:\\Users\\dev\\Documents", kind: "projects", description: "", defaultSelected: true },
  ];
  const answers = {
    get_scan_locations: () => locations,
    get_scan_catalog: () => ({ locations, warnings: [] }),
    list_quarantine: () => entries,
    restore_items: ({ request }) => {
      const ids = new Set(request.ids);
      entries = entries.filter((e) => !ids.has(e.id));
      window.__benchRestoreAnsweredAt = performance.now();
      return { succeeded: ids.size, failed: 0, reclaimedBytes: 0, items: [] };
    },
    get_system_snapshot: () => ({ driveName: "C:\\", totalBytes: 512 * 1024 ** 3, availableBytes: 100 * 1024 ** 3, quarantineBytes: 0 }),
    get_settings: () => ({ llmBaseUrl: "https://api.openai.com/v1", llmModel: "gpt-4.1-mini", customPaths: [], retentionDays: 30, hasApiKey: false }),
    scan_artifacts: () =>
      new Promise((resolve) =>
        setTimeout(() => {
          window.__benchScanResolvedAt = performance.now();
          resolve(report);
        }, 20),
      ),
  };
  window.__CORVELL__ = {
    invoke: async (command, args) => answers[command](args),
    listen: async () => () => {},
    pickDirectory: async () => null,
  };
}

// Runs in the page: times `action` up to the next layout, repeated.
async function timeInPage(page, kind, repeats) {
  return page.evaluate(
    async ({ kind, repeats }) => {
      const nextFrame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const times = [];
      const filters = ["项目依赖", "全部", "编译缓存", "全部"];
      const sorts = ["name", "size-desc", "oldest", "recommended"];
      for (let i = 0; i < repeats; i += 1) {
        await nextFrame();
        const start = performance.now();
        if (kind === "select-all") {
          // "全选当前" and "取消当前" in turn; the timed one selects every finding shown.
          const label = i % 2 === 0 ? "全选当前" : "取消当前";
          [...document.querySelectorAll(".result-controls button")].find((b) => b.textContent === label).click();
        } else if (kind === "tick") {
          const rows = document.querySelectorAll(".artifact-row");
          rows[i % rows.length].click();
        } else if (kind === "filter") {
          const wanted = filters[i % filters.length];
          [...document.querySelectorAll(".filter-row button")].find((b) => b.textContent.startsWith(`${wanted} `)).click();
        } else {
          const select = document.querySelector(".sort-control select");
          const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
          setter.call(select, sorts[i % sorts.length]);
          select.dispatchEvent(new Event("change", { bubbles: true }));
        }
        // React renders the change in a microtask after the event; wait for
        // the next task, then include style and layout.
        await new Promise((r) => {
          const channel = new MessageChannel();
          channel.port1.onmessage = r;
          channel.port2.postMessage(0);
        });
        void document.body.offsetHeight;
        times.push(performance.now() - start);
      }
      return times;
    },
    { kind, repeats },
  );
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};

async function measure(context, url, n) {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1240, height: 800 });
  await page.addInitScript(installBenchBridge);
  await page.goto(`${url}/?findings=${n}`);
  await page.getByText("1 / 1 个位置已选择").waitFor();
  await page.evaluate(() => {
    window.__benchPaintedAt = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (document.querySelector(".results-section:not(.pending) .artifact-row")) {
          observer.disconnect();
          requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
        }
      });
      observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["class"] });
    });
  });
  await page.getByRole("button", { name: "开始扫描" }).click();
  const firstRender = await page.evaluate(async () => (await window.__benchPaintedAt) - window.__benchScanResolvedAt);
  // The picture of the space is drawn after the list: from the scan's answer to its canvas drawn.
  await page.locator(".space-map canvas[data-drawn]").first().waitFor();
  const mapDrawn = await page.evaluate(
    () => Number(document.querySelector(".space-map canvas[data-drawn]").dataset.drawn) - window.__benchScanResolvedAt,
  );
  const rows = await page.locator(".artifact-row").count();
  // The first switch to the name order collates every name and path once;
  // the page prepares it in idle moments after the results appear. A user
  // takes at least a second to reach the sort list.
  await page.waitForTimeout(1000);
  const firstNameSort = (await timeInPage(page, "sort", 1))[0];
  const tick = median(await timeInPage(page, "tick", REPEATS));
  const filter = median(await timeInPage(page, "filter", REPEATS));
  const sort = median(await timeInPage(page, "sort", REPEATS));
  // Every other run selects; the unticking runs in between are not counted.
  const selectAll = median((await timeInPage(page, "select-all", REPEATS + 1)).filter((_, i) => i % 2 === 0));
  const heading = await page.locator(".results-heading p").textContent();
  // The first switch to the projects view until its rows are drawn.
  const projectsView = await page.evaluate(async () => {
    const drawn = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (document.querySelector(".project-row")) {
          observer.disconnect();
          requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
        }
      });
      observer.observe(document.body, { childList: true, subtree: true });
    });
    const start = performance.now();
    [...document.querySelectorAll(".results-views button")].find((b) => b.textContent.startsWith("按项目")).click();
    return (await drawn) - start;
  });
  await page.close();
  return { firstRender, mapDrawn, projectsView, firstNameSort, tick, filter, sort, selectAll, rows, heading };
}

// The quarantine page with n entries: the first switch to it until its rows are drawn, ticking
// every entry shown (median), and a batch restore of one category (a fifth of the entries) from
// the command's answer until the list is redrawn without them.
async function measureQuarantine(context, url, n) {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1240, height: 800 });
  await page.addInitScript(installBenchBridge);
  await page.goto(`${url}/?findings=0&quarantine=${n}`);
  await page.locator("nav .nav-badge").waitFor();
  const open = await page.evaluate(async () => {
    const nextFrame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    await nextFrame();
    const drawn = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (document.querySelector(".quarantine-row")) {
          observer.disconnect();
          requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
        }
      });
      observer.observe(document.body, { childList: true, subtree: true });
    });
    const start = performance.now();
    [...document.querySelectorAll("nav button")].find((b) => b.textContent.includes("隔离区")).click();
    return (await drawn) - start;
  });
  const rows = await page.locator(".quarantine-row").count();
  const selectAll = median(
    await page.evaluate(async (repeats) => {
      const nextFrame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const box = document.querySelector(".select-all input");
      const times = [];
      for (let i = 0; i < repeats * 2; i += 1) {
        await nextFrame();
        const start = performance.now();
        box.click();
        await new Promise((r) => {
          const channel = new MessageChannel();
          channel.port1.onmessage = r;
          channel.port2.postMessage(0);
        });
        void document.body.offsetHeight;
        if (i % 2 === 0) times.push(performance.now() - start);
      }
      return times;
    }, 7),
  );
  await page.locator(".select-all input").check();
  const selectedText = await page.locator(".selection-count").textContent();
  await page.locator(".select-all input").uncheck();
  await page.getByRole("combobox", { name: "分类" }).selectOption("build");
  await page.locator(".select-all input").check();
  await page.getByRole("button", { name: "恢复所选" }).click();
  const restoreRedraw = await page.evaluate(async () => {
    const dialog = document.querySelector(".confirm-modal");
    const confirm = [...dialog.querySelectorAll("button")].find((b) => b.textContent.includes("恢复所选"));
    const redrawn = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        // The dialog closes in the same update that draws the list without the restored entries.
        if (!document.querySelector(".confirm-modal")) {
          observer.disconnect();
          requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
        }
      });
      observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    });
    confirm.click();
    return (await redrawn) - window.__benchRestoreAnsweredAt;
  });
  const left = await page.locator(".quarantine-summary strong").first().textContent();
  await page.close();
  return { open, selectAll, restoreRedraw, rows, selectedText, left };
}

const server = await serveDist(dist);
const chromium = await launchChromium();
try {
  // A warm-up load so both measured runs start with compiled code.
  await measure(chromium.context, server.url, BASELINE);
  const base = await measure(chromium.context, server.url, BASELINE);
  const large = await measure(chromium.context, server.url, LARGE);
  const line = (label, a, b, target) =>
    console.log(
      `${label.padEnd(44)} ${a.toFixed(1).padStart(8)} ms  ${b.toFixed(1).padStart(8)} ms  ×${(a / b).toFixed(2).padStart(6)}   target ${target}`,
    );
  console.log(`Chromium headless, 1240×800; median of ${REPEATS} for tick, filter and sort`);
  console.log(`${LARGE} findings: "${large.heading}", ${large.rows} rows in the document`);
  console.log(`${BASELINE} findings (baseline): "${base.heading}", ${base.rows} rows in the document`);
  console.log(`${"".padEnd(44)} ${String(LARGE).padStart(8)}     ${String(BASELINE).padStart(8)}     ratio`);
  line("results shown after the scan resolved *", large.firstRender, base.firstRender, "≤ 200 ms");
  line("treemap drawn after the scan resolved *", large.mapDrawn, base.mapDrawn, "≤ 200 ms after the list");
  // Below zero: drawn (hidden) during the finishing pause, before the list was shown.
  console.log(
    `${"  treemap drawn − results shown".padEnd(44)} ${(large.mapDrawn - large.firstRender).toFixed(1).padStart(8)} ms  ${(base.mapDrawn - base.firstRender).toFixed(1).padStart(8)} ms`,
  );
  line("first switch to the projects view", large.projectsView, base.projectsView, "≤ 100 ms");
  line("one tick", large.tick, base.tick, "≤ 16 ms");
  line("filter change", large.filter, base.filter, "≤ 100 ms");
  line("sort change", large.sort, base.sort, "≤ 100 ms");
  line("first switch to the name order, 1 s after", large.firstNameSort, base.firstNameSort, "≤ 100 ms");
  line("select all shown", large.selectAll, base.selectAll, "");
  console.log("* includes the page's deliberate 180 ms pause showing the finished progress; the list is sorted and laid out during it");

  if (!process.env.RESULTS_ONLY) {
    const q = await measureQuarantine(chromium.context, server.url, QUARANTINE);
    console.log("");
    console.log(`Quarantine page, ${QUARANTINE} entries: ${q.rows} rows in the document; select all reads "${q.selectedText}"; ${q.left} left after the restore`);
    console.log(`${"".padEnd(44)} ${"quarantine".padStart(10)}   ${`results ${LARGE}`.padStart(14)}   ratio`);
    const qline = (label, a, b, against, target) =>
      console.log(
        `${label.padEnd(44)} ${a.toFixed(1).padStart(8)} ms  ${b.toFixed(1).padStart(10)} ms  ×${(a / b).toFixed(2).padStart(6)}   (${against})  target ${target}`,
      );
    qline("open the page", q.open, large.firstRender, "results shown *", "≤ 200 ms");
    qline("select all", q.selectAll, large.selectAll, "select all shown", "≤ 50 ms");
    qline("batch restore answered → list redrawn", q.restoreRedraw, large.filter, "filter change", "≤ 100 ms");
  }
} finally {
  await chromium.close();
  await server.close();
}
