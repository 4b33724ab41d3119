// Shared pieces of the browser tests and the benchmark: a static server for
// ui/dist that sends the desktop shell's content security policy, and a
// headless launch of the system's Chromium.
import { createServer } from "node:http";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { createRequire } from "node:module";
import { chromium } from "playwright-core";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

/** How long the page shows a toast, read from the page's own source so the tests follow it. */
export const TOAST_MS = (() => {
  const source = readFileSync(new URL("../../src/operations/shell.ts", import.meta.url), "utf8");
  const found = /export const TOAST_MS = (\d+);/.exec(source);
  if (!found) throw new Error("harness: TOAST_MS not found in src/operations/shell.ts");
  return Number(found[1]);
})();

/**
 * Runs axe-core on the page as it stands and returns its serious and critical violations, one
 * line each with up to three of the offending elements. The script is evaluated through the
 * browser's debugging protocol, which the page's content security policy does not govern.
 */
export async function seriousViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe !== "undefined"))) await page.evaluate(axeSource);
  return page.evaluate(async () => {
    // axe reads the colours of the moment: an entrance that is still fading (a toast that just
    // appeared) would be judged half transparent. Finite animations are let finish first.
    const finite = document.getAnimations().filter((a) => Number.isFinite(a.effect?.getComputedTiming().endTime));
    const settled = Promise.all(finite.map((a) => a.finished.catch(() => undefined)));
    await Promise.race([settled, new Promise((resolve) => setTimeout(resolve, 2000))]);
    const { violations } = await window.axe.run(document, { resultTypes: ["violations"] });
    return violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 3).map((n) => `${n.target.join(" ")} ${n.failureSummary ?? ""}`).join(" | ")}`);
  });
}

export const CSP =
  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src 'self'";

export const CHROMIUM_PATH = process.env.CORVELL_CHROMIUM ?? "/usr/bin/chromium";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
};

/**
 * Serves `root` on 127.0.0.1 with the app's policy header. `extraPages`
 * maps a URL path to an HTML text served under the same policy.
 */
export async function serveDist(root, extraPages = {}) {
  const base = resolve(root);
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const headers = { "Content-Security-Policy": CSP, "Cache-Control": "no-store" };
    if (Object.hasOwn(extraPages, url.pathname)) {
      res.writeHead(200, { ...headers, "Content-Type": TYPES[".html"] });
      res.end(extraPages[url.pathname]);
      return;
    }
    const file = normalize(join(base, url.pathname === "/" ? "index.html" : decodeURIComponent(url.pathname)));
    if (!(file === base || file.startsWith(base + sep)) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404, headers);
      res.end("not found");
      return;
    }
    res.writeHead(200, { ...headers, "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" });
    res.end(readFileSync(file));
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((done) => server.close(done)) };
}

/** Launches the system Chromium headless with a throw-away profile. */
export async function launchChromium() {
  if (!existsSync(CHROMIUM_PATH)) {
    throw new Error(`Chromium not found at ${CHROMIUM_PATH}; install Debian's chromium package`);
  }
  const profile = mkdtempSync(join(tmpdir(), "corvell-chromium-"));
  // A fresh profile directory per run (the persistent-context form is how
  // playwright takes --user-data-dir).
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM_PATH,
    headless: true,
    viewport: { width: 1240, height: 800 },
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
