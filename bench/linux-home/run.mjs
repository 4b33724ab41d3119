// How much of a developer's plainly reclaimable space the default catalog finds on a Linux home.
//
// Builds a realistic developer home in a temporary folder (npm projects with node_modules, a Rust
// target, a Python virtual environment with __pycache__, a CMake build, the npm cache, a Chromium
// profile's cache, thumbnails, old downloads and an old-files $TMPDIR, beside sources, .git
// folders, documents and fresh files that are not reclaimable), points HOME, the XDG folders and
// TMPDIR at it (never at the real home), asks the headless runner for the catalog, scans every
// location ticked by default, and prints the found bytes against `du -sb` of the reclaimable
// paths, path by path.
//
//   node bench/linux-home/run.mjs            BUILD=build/release (default) names the build folder
//   KEEP=1 node bench/linux-home/run.mjs     keeps the fixture and prints where it is
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, realpathSync, rmSync, utimesSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { age, DAY, file, files, gitRepo, MiB, npmProject, sources, text } from "../home-fixture.mjs";

const repo = resolve(dirname(new URL(import.meta.url).pathname), "../..");
const build = resolve(repo, process.env.BUILD ?? "build/release");
const headless = join(build, "corvell-headless");
if (!existsSync(headless)) {
  const steps = [
    ["cmake", ["-S", repo, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DCORVELL_BUILD_TESTS=OFF"]],
    ["cmake", ["--build", build, "--target", "corvell-headless"]],
  ];
  for (const [program, args] of steps) {
    if (spawnSync(program, args, { stdio: "inherit" }).status !== 0) process.exit(1);
  }
}

const root = realpathSync(mkdtempSync(join(tmpdir(), "corvell-linux-home-")));
const home = join(root, "home");
const temp = join(root, "tmp");
const reclaimable = []; // the paths a user plainly wants back: the measure's denominator

// Three npm projects: two in ~/code (a workspace row), one in ~/work (found by discovery).
const npm = (project, packages) => reclaimable.push(npmProject(project, packages));
npm(join(home, "code", "web-app"), 700);
npm(join(home, "code", "admin-ui"), 500);
npm(join(home, "work", "landing"), 400);

// A Rust project with its target folder.
{
  const project = join(home, "code", "rusty");
  text(join(project, "Cargo.toml"), '[package]\nname = "rusty"\nversion = "0.1.0"\n');
  gitRepo(project);
  sources(project, 30, "rs");
  files(join(project, "target", "debug", "deps"), 300, 96 * 1024, (i) => `libdep${i}.rlib`);
  files(join(project, "target", "debug", "incremental"), 800, 16 * 1024);
  file(join(project, "target", "debug", "rusty"), 8 * MiB);
  reclaimable.push(join(project, "target"));
}

// A Python project: a virtual environment named as the user pleased, and __pycache__ folders.
{
  const project = join(home, "projects", "ml-tool");
  text(join(project, "requirements.txt"), "numpy\nrequests\n");
  gitRepo(project);
  const env = join(project, "env");
  text(join(env, "pyvenv.cfg"), "home = /usr/bin\ninclude-system-site-packages = false\nversion = 3.11.2\n");
  files(join(env, "lib", "python3.11", "site-packages"), 1200, 20 * 1024, (i) => `mod${i}.py`);
  reclaimable.push(env);
  for (const pkg of ["core", "io", "cli"]) {
    text(join(project, "ml_tool", pkg, "__init__.py"), "\n");
    files(join(project, "ml_tool", pkg, "__pycache__"), 20, 24 * 1024, (i) => `m${i}.cpython-311.pyc`);
    reclaimable.push(join(project, "ml_tool", pkg, "__pycache__"));
  }
}

// A CMake project in ~/src with its build folder.
{
  const project = join(home, "src", "engine");
  text(join(project, "CMakeLists.txt"), "cmake_minimum_required(VERSION 3.25)\nproject(engine CXX)\n");
  gitRepo(project);
  sources(project, 40, "cpp");
  text(join(project, "build", "CMakeCache.txt"), "CMAKE_BUILD_TYPE:STRING=Debug\n");
  files(join(project, "build", "CMakeFiles", "engine.dir"), 200, 128 * 1024, (i) => `unit${i}.cpp.o`);
  file(join(project, "build", "engine"), 6 * MiB);
  reclaimable.push(join(project, "build"));
}

// Tool and browser caches under the home.
{
  const cacache = join(home, ".npm", "_cacache");
  files(join(cacache, "content-v2", "sha512"), 900, 40 * 1024, (i) => `c${i}`);
  files(join(cacache, "index-v5"), 900, 1024, (i) => `i${i}`);
  reclaimable.push(cacache);
  text(join(home, ".npm", "_logs", "debug-0.log"), "npm log\n");

  const chromium = join(home, ".cache", "chromium", "Default", "Cache");
  files(join(chromium, "Cache_Data"), 500, 40 * 1024, (i) => `f_${String(i).padStart(6, "0")}`);
  reclaimable.push(chromium);
  text(join(home, ".config", "chromium", "Default", "Preferences"), "{}\n");

  const thumbnails = join(home, ".cache", "thumbnails");
  files(join(thumbnails, "normal"), 300, 8 * 1024, (i) => `t${i}.png`);
  files(join(thumbnails, "large"), 150, 24 * 1024, (i) => `t${i}.png`);
  reclaimable.push(thumbnails);
}

// Downloads: a large archive and an installer 200 days old (reclaimable), fresh files (not).
{
  const downloads = join(home, "Downloads");
  for (const [name, size] of [
    ["node-v20.11.0-linux-x64.tar.gz", 120 * MiB],
    ["code_1.85.1-1702462158_amd64.deb", 104 * MiB],
  ]) {
    file(join(downloads, name), size, 200);
    reclaimable.push(join(downloads, name));
  }
  file(join(downloads, "invoice-december.pdf"), 2 * MiB);
  file(join(downloads, "ubuntu-24.04-desktop-amd64.iso"), 20 * MiB, 2);
}

// $TMPDIR: old leftovers (reclaimable), fresh files of running programs (not).
for (let i = 0; i < 12; i++) {
  const folder = join(temp, `build-cache-${i}`);
  files(folder, 20, 48 * 1024, (k) => `o${k}.tmp`);
  age(folder, 15 + i);
  reclaimable.push(folder);
}
for (let i = 0; i < 40; i++) {
  file(join(temp, `core-dump-${i}.tmp`), 64 * 1024, 10 + i);
  reclaimable.push(join(temp, `core-dump-${i}.tmp`));
}
files(join(temp, "fresh-session"), 40, 16 * 1024);

// What the first catalog missed: the long tail of ~/.cache, Cargo's sources, the browsers' other
// caches, npm's and the editor's logs, Go's modules, small old installers, a project five
// folders deep and old items in the Trash.
{
  const want = (path) => reclaimable.push(path);
  files(join(home, ".cache", "typescript", "5.4", "node_modules"), 200, 40 * 1024);
  want(join(home, ".cache", "typescript"));
  files(join(home, ".cache", "vscode-cpptools", "ipch"), 40, 512 * 1024);
  want(join(home, ".cache", "vscode-cpptools"));
  files(join(home, ".cache", "mesa_shader_cache"), 100, 48 * 1024);
  want(join(home, ".cache", "mesa_shader_cache"));
  files(join(home, ".cargo", "registry", "src", "index.crates.io-6f17d22bba15001f", "serde-1.0.193"), 300, 48 * 1024);
  want(join(home, ".cargo", "registry", "src"));
  files(join(home, ".cargo", "registry", "cache", "index.crates.io-6f17d22bba15001f"), 60, 96 * 1024, (i) => `crate${i}.crate`);
  want(join(home, ".cargo", "registry", "cache"));
  files(join(home, ".cache", "google-chrome", "Default", "Code Cache", "js"), 200, 32 * 1024);
  want(join(home, ".cache", "google-chrome", "Default", "Code Cache"));
  files(join(home, ".cache", "mozilla", "firefox", "ab12.default-release", "startupCache"), 10, 256 * 1024);
  want(join(home, ".cache", "mozilla", "firefox", "ab12.default-release", "startupCache"));
  files(join(home, ".npm", "_logs"), 30, 64 * 1024, (i) => `2024-01-0${i % 9}T00_00_00_000Z-debug-0.log`);
  want(join(home, ".npm", "_logs"));
  files(join(home, ".config", "Code", "logs"), 60, 32 * 1024, (i) => `renderer${i}.log`);
  want(join(home, ".config", "Code", "logs"));
  text(join(home, ".config", "Code", "User", "settings.json"), "{}\n");
  files(join(home, "go", "pkg", "mod", "github.com", "lib", "pq@v1.10.9"), 300, 32 * 1024, (i) => `f${i}.go`);
  want(join(home, "go", "pkg", "mod"));
  for (const [name, size, days] of [["slack-desktop-4.36.140-amd64.deb", 8 * MiB, 60], ["Obsidian-1.5.3.AppImage", 30 * MiB, 90]]) {
    file(join(home, "Downloads", name), size, days);
    want(join(home, "Downloads", name));
  }
  npm(join(home, "work", "clients", "acme", "2023", "frontend"), 150);
  const trash = join(home, ".local", "share", "Trash");
  file(join(trash, "files", "old-export.zip"), 20 * MiB, 60);
  text(join(trash, "info", "old-export.zip.trashinfo"), "[Trash Info]\nPath=/home/u/old-export.zip\nDeletionDate=2024-01-01T00:00:00\n");
  want(join(trash, "files", "old-export.zip"));
}

// Things a user keeps.
files(join(home, "Documents", "reports"), 60, 64 * 1024, (i) => `report${i}.odt`);
files(join(home, "Pictures"), 40, 256 * 1024, (i) => `photo${i}.jpg`);
// ... and what is not the user's to clean in the shared temporary folder, however old: an X
// server's lock, another user's file (when the bench runs as root) and an agent's socket folder.
const keep = [];
file(join(temp, ".X0-lock"), 11, 20);
keep.push(join(temp, ".X0-lock"));
if (process.getuid?.() === 0) {
  file(join(temp, "someone-elses.log"), 512 * 1024, 20);
  spawnSync("chown", ["65534:65534", join(temp, "someone-elses.log")]);
  keep.push(join(temp, "someone-elses.log"));
}
const agent = join(temp, "ssh-agent.1234");
mkdirSync(agent, { recursive: true });
const agentSocket = net.createServer().listen(join(agent, "agent.1234"));
await new Promise((done) => agentSocket.on("listening", done));
file(join(agent, "notes"), 64 * 1024, 20);
utimesSync(agent, new Date(Date.now() - 20 * DAY), new Date(Date.now() - 20 * DAY));
keep.push(agent);

// The runner sees the fixture only: its home, XDG folders and temporary folder.
const env = {
  PATH: process.env.PATH,
  HOME: home,
  XDG_CACHE_HOME: join(home, ".cache"),
  XDG_CONFIG_HOME: join(home, ".config"),
  XDG_DATA_HOME: join(home, ".local", "share"),
  TMPDIR: temp,
};
function ask(command, args = {}) {
  const started = process.hrtime.bigint();
  const run = spawnSync(headless, [], { env, input: JSON.stringify({ id: 1, command, args }) + "\n", encoding: "utf8", maxBuffer: 1 << 28 });
  const took = Number(process.hrtime.bigint() - started) / 1e9;
  const answer = run.stdout.split("\n").filter(Boolean).map((line) => JSON.parse(line)).find((line) => line.id === 1);
  if (!answer?.ok) throw new Error(`${command}: ${answer?.error ?? run.stderr}`);
  return { value: answer.result, took };
}
// du's figure for each path: `-sb` the apparent bytes (files and folders), `-s -B1` the bytes
// occupied on disk.
const du = (paths, ...options) => {
  const run = spawnSync("du", ["-s", ...options, ...paths], { encoding: "utf8" });
  return new Map(run.stdout.trim().split("\n").map((line) => line.split("\t")).map(([bytes, path]) => [path, Number(bytes)]));
};

const catalog = ask("get_scan_locations").value;
const ticked = catalog.filter((location) => location.defaultSelected).map((location) => location.path);
const scan = ask("scan_artifacts", { request: { paths: ticked } });
const findings = scan.value.artifacts;

const inside = (path, folder) => path === folder || path.startsWith(folder + "/");
const apparent = du(reclaimable, "-b");
const occupied = du(reclaimable, "-B1");
const total = { wanted: 0, found: 0, occupied: 0, allocated: 0 };
const rows = [];
for (const path of reclaimable) {
  const covering = findings.filter((f) => inside(f.path, path));
  const row = {
    path: path.slice(root.length + 1),
    wanted: apparent.get(path) ?? 0,
    found: covering.reduce((sum, f) => sum + f.sizeBytes, 0),
    occupied: occupied.get(path) ?? 0,
    allocated: covering.reduce((sum, f) => sum + f.allocatedBytes, 0),
  };
  for (const key of Object.keys(total)) total[key] += row[key];
  rows.push(row);
}
const elsewhere = findings.filter((f) => !reclaimable.some((path) => inside(f.path, path)));
const kept = findings.filter((f) => keep.some((path) => inside(f.path, path)));
agentSocket.close();

const mb = (n) => (n / 1e6).toFixed(1);
console.log(`fixture: ${root}`);
console.log(`catalog: ${catalog.length} locations, ${ticked.length} ticked by default:`);
for (const location of catalog) {
  console.log(`  ${location.defaultSelected ? "x" : " "} ${location.kind.padEnd(11)} ${location.path.startsWith(root) ? location.path.slice(root.length + 1) : location.path}`);
}
console.log(`scan: ${findings.length} findings, ${scan.value.scannedEntries} entries read, ${scan.took.toFixed(2)} s`);
const mbs = (row) =>
  [row.wanted, row.found, row.occupied, row.allocated].map((n) => mb(n).padStart(10)).join(" ");
console.log(`\n${"reclaimable path".padEnd(52)}   du -sb      found   du -B1  occupied   (MB)`);
const dumps = { path: "", wanted: 0, found: 0, occupied: 0, allocated: 0 };
for (const row of rows) {
  if (!row.path.startsWith("tmp/core-dump-")) {
    console.log(`  ${row.path.padEnd(50)} ${mbs(row)}`);
    continue;
  }
  dumps.path = "tmp/core-dump-*.tmp (40 files)";
  for (const key of ["wanted", "found", "occupied", "allocated"]) dumps[key] += row[key];
}
console.log(`  ${dumps.path.padEnd(50)} ${mbs(dumps)}`);
const percent = (a, b) => ((100 * a) / b).toFixed(1);
console.log(
  `\nfound ${mb(total.found)} MB of ${mb(total.wanted)} MB that du -sb shows in the reclaimable paths: ${percent(total.found, total.wanted)} %`,
);
console.log(
  `occupied: ${mb(total.allocated)} MB of ${mb(total.occupied)} MB that du -s -B1 shows: ${percent(total.allocated, total.occupied)} %`,
);
console.log(`findings outside those paths: ${elsewhere.length} (${mb(elsewhere.reduce((s, f) => s + f.sizeBytes, 0))} MB)`);
const offeredOccupied = findings.reduce((sum, f) => sum + f.allocatedBytes, 0);
const ticked_keep = kept.filter((f) => f.selectedByDefault);
console.log(
  `by occupied bytes: recall ${percent(total.allocated, total.occupied)} %, precision ${percent(total.allocated, offeredOccupied)} %; ` +
    `what the user keeps offered: ${kept.length} (${ticked_keep.length} ticked)`,
);
for (const f of elsewhere) console.log(`  ${f.path.startsWith(root) ? f.path.slice(root.length + 1) : f.path}  ${f.category}  ${mb(f.sizeBytes)} MB`);

if (process.env.KEEP) console.log(`kept: ${root}`);
else rmSync(root, { recursive: true, force: true });
