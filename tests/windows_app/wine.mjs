// Running Windows programs under Wine for the Windows app's tests. scripts/test-windows-app.sh
// provides a private, initialised WINEPREFIX with a running wineserver and names the built files.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { userInfo } from "node:os";
import { join } from "node:path";

export const build = process.env.CORVELL_WINDOWS_BUILD;
export const prefix = process.env.WINEPREFIX;
assert.ok(build && existsSync(join(build, "corvell.exe")), "CORVELL_WINDOWS_BUILD must hold corvell.exe");
assert.ok(prefix && existsSync(join(prefix, "drive_c", "users")), "WINEPREFIX must be an initialised prefix");

export const wine = process.env.CORVELL_WINE ?? "/usr/lib/wine/wine64";

// The Wine user's profile on the Unix side, and its folders as the app and the installer see them.
export const profile = join(prefix, "drive_c", "users", userInfo().username);
export const localAppData = join(profile, "AppData", "Local");
export const roamingAppData = join(profile, "AppData", "Roaming");

// Runs a Windows program; returns {status, stdout, stderr} as text.
export function run(program, args = [], env = {}) {
  const result = spawnSync(wine, [program, ...args], {
    env: { ...process.env, WINEDEBUG: "-all", ...env },
    encoding: "utf8",
    timeout: 120_000,
  });
  assert.equal(result.error, undefined, `${program} did not run: ${result.error}`);
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

// The Unix path of a Windows path on drive Z: (Wine maps Z: to /).
export function unixToWindows(path) {
  return "Z:" + path.replaceAll("/", "\\");
}
