// What the home benches plant with: files of real bytes (no holes) with their times set back,
// whole trees aged, and the parts every project has (a repository, sources).
import { lstatSync, mkdirSync, readdirSync, utimesSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

export const MiB = 1024 * 1024;
export const DAY = 86400_000;

/** A file of `size` real bytes, its time set `ageDays` back. */
export function file(path, size, ageDays = 0) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, Buffer.alloc(size, 0x5a));
  if (ageDays > 0) {
    const when = new Date(Date.now() - ageDays * DAY);
    utimesSync(path, when, when);
  }
}

export function text(path, content) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, content);
}

/** `count` files of `size` bytes spread over folders of 20, under `folder`. */
export function files(folder, count, size, name = (i) => `f${i}.bin`, ageDays = 0) {
  for (let i = 0; i < count; i++) file(join(folder, `d${Math.floor(i / 20)}`, name(i)), size, ageDays);
}

/** Every entry of a tree, folders included, `ageDays` old, as a tree nobody has touched since. */
export function age(path, ageDays) {
  const when = new Date(Date.now() - ageDays * DAY);
  if (lstatSync(path).isDirectory()) for (const name of readdirSync(path)) age(join(path, name), ageDays);
  utimesSync(path, when, when);
}

export function gitRepo(project) {
  text(join(project, ".git", "HEAD"), "ref: refs/heads/main\n");
  files(join(project, ".git", "objects"), 40, 8 * 1024);
}

export function sources(project, count, extension) {
  files(join(project, "src"), count, 3 * 1024, (i) => `module${i}.${extension}`);
}

/** An npm project (a lock file where asked) with `packages` installed; returns its node_modules. */
export function npmProject(project, packages, { lockFile = false } = {}) {
  text(join(project, "package.json"), `{"name":"${project.split("/").at(-1)}","private":true}\n`);
  if (lockFile) text(join(project, "package-lock.json"), "{}\n");
  gitRepo(project);
  sources(project, 60, "ts");
  for (let p = 0; p < packages; p++) {
    const pkg = join(project, "node_modules", `pkg-${p}`);
    text(join(pkg, "package.json"), `{"name":"pkg-${p}","version":"1.0.${p}"}\n`);
    files(join(pkg, "dist"), 4, 12 * 1024, (i) => `part${i}.js`);
  }
  return join(project, "node_modules");
}
