// Runs the stand-in's driver on its own (scripts/run-windows.sh): prints
// "CORVELL_WEBVIEW2_DRIVER=<port>" once Chromium is up, then serves one app until it closes or
// this process is stopped.
//   node run-driver.mjs [--cdp PORT] [--headed] [--screenshot FILE]
// --screenshot saves the page once the catalog and the disk figures are drawn.
import { parseArgs } from "node:util";
import { startDriver } from "./driver.mjs";

const { values } = parseArgs({
  options: {
    cdp: { type: "string" },
    headed: { type: "boolean", default: false },
    screenshot: { type: "string" },
    chromium: { type: "string", default: process.env.CORVELL_CHROMIUM ?? "/usr/bin/chromium" },
  },
});
const driver = await startDriver({
  chromiumPath: values.chromium,
  cdpPort: values.cdp ? Number(values.cdp) : undefined,
  headless: !values.headed,
});
const stop = async () => {
  await driver.close();
  process.exit(0);
};
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
console.log(`CORVELL_WEBVIEW2_DRIVER=${driver.port}`);
if (values.cdp) console.error(`run-driver: Chromium's DevTools endpoint: http://127.0.0.1:${values.cdp}`);

if (values.screenshot) {
  await driver.connected;
  await driver.page.waitForFunction(
    () => {
      const total = [...document.querySelectorAll(".sidebar-disk dd")].at(-1);
      return /\d+ \/ \d+ 个位置已选择/.test(document.body.innerText) && total && total.textContent !== "0 B";
    },
    null,
    { timeout: 120_000 },
  );
  await new Promise((resolve) => setTimeout(resolve, 500));
  await driver.page.screenshot({ path: values.screenshot });
  console.error(`run-driver: the page: ${values.screenshot}`);
}
