// The X side of Wine's windows on the test's display (Xvfb): finding a window by its title,
// pressing keys in it (xdotool) and photographing it (xwd, netpbm).
import { execFileSync, spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The ids of the visible windows whose title matches `pattern` (a regular expression). */
export function windowsNamed(pattern) {
  const found = spawnSync("xdotool", ["search", "--onlyvisible", "--name", pattern], { encoding: "utf8" });
  return found.stdout.split("\n").filter(Boolean);
}

/** Waits until a visible window's title matches `pattern`; returns its id. */
export async function waitForWindow(pattern, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const [id] = windowsNamed(pattern);
    if (id) return id;
    if (Date.now() > deadline) throw new Error(`no window titled /${pattern}/ appeared`);
    await sleep(250);
  }
}

/** Focuses the window and presses `keys` (xdotool's names, e.g. "Escape", "alt+F4") in it. */
export function pressKeys(id, ...keys) {
  execFileSync("xdotool", ["windowfocus", "--sync", id]);
  execFileSync("xdotool", ["key", "--clearmodifiers", ...keys]);
}

/** The window's size on the screen. */
export function windowSize(id) {
  const text = execFileSync("xdotool", ["getwindowgeometry", "--shell", id], { encoding: "utf8" });
  const value = (name) => Number(text.match(new RegExp(`^${name}=(\\d+)`, "m"))[1]);
  return { width: value("WIDTH"), height: value("HEIGHT") };
}

/** Saves a PNG of the window as the X server draws it. */
export function photographWindow(id, file) {
  const dump = execFileSync("xwd", ["-silent", "-id", id], { maxBuffer: 64 << 20 });
  const pnm = execFileSync("xwdtopnm", [], { input: dump, maxBuffer: 64 << 20, stdio: ["pipe", "pipe", "ignore"] });
  writeFileSync(file, execFileSync("pnmtopng", [], { input: pnm, maxBuffer: 64 << 20, stdio: ["pipe", "pipe", "ignore"] }));
}
