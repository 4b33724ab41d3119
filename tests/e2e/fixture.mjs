// The fixture home the app runs in: every folder the back end reads (XDG_* and the Windows-style
// variables of the platform mapping) points into one temporary folder, so the real user's
// folders, settings and quarantine are never touched.
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

function file(path, content, ageDays = 0) {
  mkdirSync(join(path, ".."), { recursive: true });
  writeFileSync(path, content);
  if (ageDays > 0) {
    const when = new Date(Date.now() - ageDays * 86400_000);
    utimesSync(path, when, when);
  }
}

export function makeFixture() {
  const root = mkdtempSync(join(tmpdir(), "corvell-e2e-"));
  const home = join(root, "home");
  const dirs = {
    root,
    home,
    config: join(root, "config"),
    data: join(root, "data"),
    cache: join(root, "cache"),
    temp: join(root, "temp"),
    runtime: join(root, "runtime"),
    custom: join(root, "work", "custom-projects"),
  };
  // The custom folder lies on a second volume where the machine allows a mount (root): a tmpfs
  // on <root>/work, made before anything is written there.
  const work = join(root, "work");
  mkdirSync(work);
  const mounted =
    process.getuid?.() === 0 &&
    spawnSync("mount", ["-t", "tmpfs", "-o", "size=16m,mode=0755", "corvell-e2e", work]).status === 0;
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });

  const documents = join(home, "Documents");
  const app = join(documents, "demo-app");
  file(join(app, "package.json"), '{"name":"demo-app"}\n');
  file(join(app, "node_modules", "left-pad", "index.js"), "module.exports = (s) => s;\n".repeat(200));
  file(join(app, "node_modules", "left-pad", "package.json"), '{"name":"left-pad"}\n');
  const tool = join(documents, "rust-tool");
  file(join(tool, "Cargo.toml"), '[package]\nname = "rust-tool"\n');
  file(join(tool, "target", "debug", "rust-tool"), "x".repeat(64 * 1024));
  mkdirSync(join(home, "Downloads"), { recursive: true });
  const customProject = join(dirs.custom, "web");
  file(join(customProject, "package.json"), '{"name":"web"}\n');
  file(join(customProject, "node_modules", "x", "index.js"), "x\n");

  return {
    ...dirs,
    documents,
    nodeModules: join(app, "node_modules"),
    target: join(tool, "target"),
    quarantine: join(dirs.data, "com.corvell.desktop", "quarantine"),
    settingsFile: join(dirs.config, "com.corvell.desktop", "settings.json"),
    customNodeModules: join(customProject, "node_modules"),
    secondVolume: mounted ? work : null,
  };
}

/** Unmounts the second volume, if one was made. */
export function releaseFixture(fixture) {
  if (fixture.secondVolume) spawnSync("umount", ["-l", fixture.secondVolume]);
}

/** The environment of the app: the caller's display and session bus, the fixture's folders. */
export function fixtureEnv(fixture, base = process.env) {
  const env = {};
  for (const name of ["PATH", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "LANG", "LC_ALL"]) {
    if (base[name] !== undefined) env[name] = base[name];
  }
  return {
    ...env,
    HOME: fixture.home,
    XDG_CONFIG_HOME: fixture.config,
    XDG_DATA_HOME: fixture.data,
    XDG_CACHE_HOME: fixture.cache,
    XDG_RUNTIME_DIR: fixture.runtime,
    USERPROFILE: fixture.home,
    LOCALAPPDATA: join(fixture.cache),
    APPDATA: fixture.config,
    TEMP: fixture.temp,
    TMPDIR: fixture.temp,
    NO_PROXY: "127.0.0.1,localhost",
    no_proxy: "127.0.0.1,localhost",
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
  };
}
