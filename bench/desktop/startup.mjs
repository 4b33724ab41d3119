// Desktop start-up benchmark: runs the app several times through WebKitWebDriver on the current
// display, in a fixture home, and measures
//   - process start -> the page's first render of the catalog ("N / M 个位置已选择" with M > 0),
//     against the baseline of a minimal WebKitGTK window (bench/desktop/minimal_window.cpp)
//     started the same way: process start -> its one line of text painted;
//   - an inline command's round trip from the page (list_quarantine), against the baseline of the
//     bridge alone (a command name the back end does not know, answered without any work).
//   node bench/desktop/startup.mjs <app> <minimal window> [runs]
import { readFileSync, readdirSync, rmSync } from "node:fs";
import { fixtureEnv, makeFixture, releaseFixture } from "../../tests/e2e/fixture.mjs";
import { Session, startDriver } from "../../tests/e2e/webdriver.mjs";

const [app, baseline, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 5);
if (!app || !baseline) {
  console.error("usage: node bench/desktop/startup.mjs <app> <minimal window> [runs]");
  process.exit(2);
}

const ticksPerSecond = 100; // USER_HZ on Linux

function childrenOf(pid) {
  const out = [];
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    const text = readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim();
    if (text) out.push(...text.split(/\s+/).map(Number));
  }
  return out;
}

/**
 * Epoch milliseconds at which the process started (10 ms resolution). The start is counted in
 * ticks since boot; the boot moment comes from /proc/uptime read next to the wall clock, because
 * the whole-second `btime` of /proc/stat is up to a second early and would inflate every figure.
 */
function startedAt(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]) * 1000;
  const bootedAt = Date.now() - uptime;
  return bootedAt + (Number(fields[19]) / ticksPerSecond) * 1000;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

/** Starts `binary` through WebDriver in a fresh fixture home, runs `measure(session, pid)`. */
async function withApp(binary, measure) {
  const fixture = makeFixture();
  const driver = await startDriver(fixtureEnv(fixture));
  let session;
  try {
    session = await Session.create(driver.base, binary);
    const pid = childrenOf(driver.child.pid).find((child) =>
      readFileSync(`/proc/${child}/cmdline`, "utf8").startsWith(binary),
    );
    return await measure(session, pid);
  } finally {
    await session?.delete();
    driver.child.kill();
    releaseFixture(fixture);
    rmSync(fixture.root, { recursive: true, force: true });
  }
}

/**
 * The minimal window: process start -> its one line of text painted (its first paint), and
 * process start -> its navigation start (window and web process up, the page's load begun).
 */
function baselineRun() {
  return withApp(baseline, async (session, pid) => {
    const painted = await session.executeAsync(`
      while (!performance.getEntriesByType("paint").some((e) => e.name === "first-contentful-paint"))
        await new Promise((resolve) => requestAnimationFrame(resolve));
      const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
      return { painted: performance.timeOrigin + paint.startTime, origin: performance.timeOrigin };`);
    const start = startedAt(pid);
    return { painted: painted.value.painted - start, navigation: painted.value.origin - start };
  });
}

function appRun() {
  return withApp(app, async (session, pid) => {
    // Waits frame by frame for the catalog; reports the frame's time (epoch ms) and whether the
    // catalog was already drawn when the wait began.
    const rendered = await session.executeAsync(`
      const drawn = () => /\\d+ \\/ [1-9]\\d* 个位置已选择/.test(document.body ? document.body.innerText : "");
      const already = drawn();
      while (!drawn()) await new Promise((resolve) => requestAnimationFrame(resolve));
      const at = performance.now();
      const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
      const navigation = performance.getEntriesByType("navigation")[0];
      return { at: performance.timeOrigin + at, origin: performance.timeOrigin, already, inPage: at,
               loaded: navigation ? navigation.domContentLoadedEventEnd : NaN, painted: paint ? paint.startTime : NaN,
               marks: Object.fromEntries(performance.getEntriesByType("mark").map((m) => [m.name, m.startTime])) };`);
    const trips = await session.executeAsync(`
      // The page's clock is coarse, so each figure is the mean of 200 calls in a row.
      const time = async (command) => {
        const start = performance.now();
        for (let i = 0; i < 200; i++) {
          try { await window.__CORVELL__.invoke(command, {}); } catch {}
        }
        return (performance.now() - start) / 200;
      };
      return { bridge: await time("no_such_command"), inline: await time("list_quarantine") };`);
    const start = startedAt(pid);
    return {
      catalog: rendered.value.at - start,
      navigation: rendered.value.origin - start,
      already: rendered.value.already,
      inPage: rendered.value.inPage,
      loaded: rendered.value.loaded,
      painted: rendered.value.painted,
      marks: rendered.value.marks ?? {},
      inline: trips.value.inline,
      bridge: trips.value.bridge,
    };
  });
}

// One unmeasured start first: the session's accessibility bus and keyring start on first use, as
// they would have long before in a desktop session.
await appRun();
const results = [];
for (let i = 0; i < runs; i++) {
  const minimal = await baselineRun();
  results.push({ ...(await appRun()), baseline: minimal.painted, baselineNavigation: minimal.navigation });
}

// A figure the page did not give (no paint entry) shows as "—" and is left out of the median.
const row = (label, values, digits = 0) => {
  const known = values.filter((v) => typeof v === "number" && Number.isFinite(v));
  const cells = values.map((v) => (known.includes(v) ? v.toFixed(digits) : "—").padStart(7)).join(" ");
  return `${label.padEnd(52)} ${cells}   median ${known.length ? median(known).toFixed(digits) : "—"}`;
};
console.log(`desktop start-up, ${runs} runs (ms)`);
console.log(row("minimal WebKitGTK window: start -> text painted", results.map((r) => r.baseline)));
console.log(row("minimal window: start -> navigation start", results.map((r) => r.baselineNavigation)));
console.log(row("minimal window: navigation start -> text painted", results.map((r) => r.baseline - r.baselineNavigation)));
console.log(row("app: process start -> navigation start", results.map((r) => r.navigation)));
console.log(row("app: process start -> catalog drawn", results.map((r) => r.catalog)));
console.log(row("  ratio to the minimal window", results.map((r) => r.catalog / r.baseline), 2));
console.log(row("page: navigation start -> DOMContentLoaded", results.map((r) => r.loaded)));
console.log(row("page: navigation start -> first contentful paint", results.map((r) => r.painted)));
// The page's own marks (src/early.ts, src/boot.tsx), where it sets them.
for (const mark of ["requests-sent", "app-loaded", "catalog-answered", "render"]) {
  const values = results.map((r) => r.marks[`corvell:${mark}`]);
  if (values.every((v) => v !== undefined)) console.log(row(`page: navigation start -> ${mark}`, values));
}
console.log(row("page: navigation start -> catalog drawn", results.map((r) => r.inPage)));
console.log(row("bridge-only round trip, mean of 200 (baseline)", results.map((r) => r.bridge), 2));
console.log(row("inline round trip (list_quarantine), mean of 200", results.map((r) => r.inline), 2));
console.log(row("  ratio to baseline", results.map((r) => r.inline / r.bridge), 2));
const already = results.filter((r) => r.already).length;
if (already) console.log(`note: in ${already} run(s) the catalog was already drawn when measuring began (the figure is an upper bound)`);
