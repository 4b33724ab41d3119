// Starts the app through WebKitWebDriver on the current display, waits until the page has drawn
// the catalog and the disk figures, and saves a screenshot.
//   node scripts/screenshot.mjs <app> <output.png>
import { writeFileSync } from "node:fs";
import { Session, startDriver } from "../tests/e2e/webdriver.mjs";

const [app, output] = process.argv.slice(2);
if (!app || !output) {
  console.error("usage: node scripts/screenshot.mjs <app> <output.png>");
  process.exit(2);
}
const driver = await startDriver({ ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: "1" });
let session;
try {
  session = await Session.create(driver.base, app);
  await session.waitFor(
    `const total = [...document.querySelectorAll(".sidebar-disk dd")].at(-1);
     return /\\d+ \\/ \\d+ 个位置已选择/.test(document.body.innerText) && total && total.textContent !== "0 B";`,
    "the catalog and the disk figures",
  );
  await new Promise((resolve) => setTimeout(resolve, 500));
  writeFileSync(output, await session.screenshot());
} finally {
  await session?.delete();
  driver.child.kill();
}
