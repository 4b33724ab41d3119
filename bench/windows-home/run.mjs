// How much of a developer's plainly reclaimable space the default catalog finds on a Windows
// profile, run under Wine: the twin of bench/linux-home.
//
// Makes a private Wine prefix in a temporary folder (its own HOME, so Wine links none of the real
// user's folders), maps drive D: onto a second temporary folder, plants a developer's profile and
// drives there (npm projects with node_modules in source\repos, Documents and on D:, a .NET
// project's bin and obj in C:\code, a CMake build in C:\src, a Rust target on D:, a Python virtual
// environment with __pycache__, the NuGet, npm and Hugging Face caches, the browsers' caches of
// several profiles, JetBrains, Visual Studio, Playwright, DirectX and chat apps' caches, old
// installers in Downloads and an old-files %TEMP%, beside sources, .git folders, documents and
// fresh files that are not reclaimable), asks corvell-headless.exe for the catalog, scans every
// location ticked by default, and prints the found bytes against the bytes of the reclaimable
// paths' files.
//
//   node bench/windows-home/run.mjs          BUILD=build/windows (default) names the build folder
//   KEEP=1 node bench/windows-home/run.mjs   keeps the prefix and the drives
import { spawnSync } from "node:child_process";
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, realpathSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { age, DAY, file, files, gitRepo, MiB, npmProject, sources, text } from "../home-fixture.mjs";

const repo = resolve(dirname(new URL(import.meta.url).pathname), "../..");
const build = resolve(repo, process.env.BUILD ?? "build/windows");
const headless = join(build, "corvell-headless.exe");
if (!existsSync(headless)) {
  const built = spawnSync(join(repo, "scripts/build-windows.sh"), ["--target", "corvell-headless"], { stdio: "inherit", cwd: repo });
  if (built.status !== 0) process.exit(1);
}
const wine = "/usr/lib/wine/wine64";
const wineserver = "/usr/lib/wine/wineserver";

const root = realpathSync(mkdtempSync(join(tmpdir(), "corvell-windows-home-")));
const prefix = join(root, "prefix");
const driveD = join(root, "drive-d");
const env = {
  PATH: process.env.PATH,
  HOME: join(root, "host-home"),
  WINEPREFIX: prefix,
  WINEDEBUG: "-all",
  WINEDLLOVERRIDES: "mscoree,mshtml=",
};
mkdirSync(env.HOME, { recursive: true });
mkdirSync(driveD, { recursive: true });
mkdirSync(prefix, { recursive: true });
if (spawnSync(wine, ["wineboot", "--init"], { env, stdio: "ignore" }).status !== 0) {
  spawnSync(wine, ["wineboot", "--init"], { env, stdio: "ignore" });
}
spawnSync(wineserver, ["-w"], { env });
symlinkSync(driveD, join(prefix, "dosdevices", "d:"));
const driveC = join(prefix, "drive_c");
const user = readdirSync(join(driveC, "users")).find((name) => name !== "Public");
const profile = join(driveC, "users", user);
// The profile's folders are the prefix's own, not Wine's links into HOME.
for (const name of readdirSync(profile)) {
  const path = join(profile, name);
  if (lstatSync(path).isSymbolicLink()) {
    rmSync(path);
    mkdirSync(path);
  }
}
const local = join(profile, "AppData", "Local");
const roaming = join(profile, "AppData", "Roaming");
const temp = join(local, "Temp");

// Windows paths as the runner gives them, and back.
const hostPath = (windows) => {
  const match = /^([A-Za-z]):\\?(.*)$/.exec(windows.replace(/^\\\\\?\\/, ""));
  if (!match) return windows;
  const base = match[1].toUpperCase() === "C" ? driveC : match[1].toUpperCase() === "D" ? driveD : `/${match[1]}:`;
  return match[2] ? join(base, ...match[2].split("\\")) : base;
};

const reclaimable = []; // the paths a user plainly wants back: the measure's denominator
const want = (path) => reclaimable.push(path);

const npm = (project, packages) => want(npmProject(project, packages, { lockFile: true }));
npm(join(profile, "source", "repos", "web-app"), 600);
npm(join(profile, "Documents", "admin-ui"), 300);
npm(join(driveD, "work", "landing"), 400);

// A .NET project in C:\code with its bin and obj folders.
{
  const project = join(driveC, "code", "api");
  text(join(project, "Api.csproj"), '<Project Sdk="Microsoft.NET.Sdk.Web"></Project>\n');
  gitRepo(project);
  sources(project, 40, "cs");
  files(join(project, "bin", "Debug", "net8.0"), 120, 96 * 1024, (i) => `Lib${i}.dll`);
  files(join(project, "obj", "Debug", "net8.0"), 200, 24 * 1024, (i) => `Api${i}.cache`);
  want(join(project, "bin"));
  want(join(project, "obj"));
}
// A CMake project in C:\src with its build folder.
{
  const project = join(driveC, "src", "engine");
  text(join(project, "CMakeLists.txt"), "cmake_minimum_required(VERSION 3.25)\nproject(engine CXX)\n");
  gitRepo(project);
  sources(project, 40, "cpp");
  text(join(project, "build", "CMakeCache.txt"), "CMAKE_BUILD_TYPE:STRING=Debug\n");
  files(join(project, "build", "CMakeFiles", "engine.dir"), 200, 128 * 1024, (i) => `unit${i}.cpp.obj`);
  want(join(project, "build"));
}
// A Rust project on D:, found only by the discovery of other volumes.
{
  const project = join(driveD, "work", "tool");
  text(join(project, "Cargo.toml"), '[package]\nname = "tool"\nversion = "0.1.0"\n');
  text(join(project, "Cargo.lock"), "version = 3\n");
  gitRepo(project);
  sources(project, 30, "rs");
  files(join(project, "target", "debug", "deps"), 300, 96 * 1024, (i) => `libdep${i}.rlib`);
  file(join(project, "target", "debug", "tool.exe"), 8 * MiB);
  want(join(project, "target"));
}
// A Python project under the profile: a virtual environment named as the user pleased.
{
  const project = join(profile, "projects", "ml-tool");
  text(join(project, "requirements.txt"), "numpy\nrequests\n");
  gitRepo(project);
  const venv = join(project, "env");
  text(join(venv, "pyvenv.cfg"), "home = C:\\Python311\ninclude-system-site-packages = false\nversion = 3.11.2\n");
  files(join(venv, "Lib", "site-packages"), 800, 20 * 1024, (i) => `mod${i}.py`);
  want(venv);
  for (const pkg of ["core", "io"]) {
    text(join(project, "ml_tool", pkg, "__init__.py"), "\n");
    files(join(project, "ml_tool", pkg, "__pycache__"), 20, 24 * 1024, (i) => `m${i}.cpython-311.pyc`);
    want(join(project, "ml_tool", pkg, "__pycache__"));
  }
}

// Tool caches.
files(join(profile, ".nuget", "packages", "newtonsoft.json", "13.0.3"), 200, 40 * 1024, (i) => `lib${i}.dll`);
want(join(profile, ".nuget", "packages"));
files(join(local, "npm-cache", "_cacache", "content-v2"), 600, 40 * 1024, (i) => `c${i}`);
want(join(local, "npm-cache"));
files(join(profile, ".cache", "huggingface", "hub", "models--bert"), 20, 1 * MiB, (i) => `blob${i}`);
want(join(profile, ".cache", "huggingface"));
files(join(local, "ms-playwright", "chromium-1091", "chrome-win"), 100, 256 * 1024, (i) => `chrome${i}.dll`);
want(join(local, "ms-playwright"));
files(join(local, "JetBrains", "IntelliJIdea2023.3", "caches"), 200, 64 * 1024, (i) => `cache${i}.dat`);
want(join(local, "JetBrains", "IntelliJIdea2023.3", "caches"));
files(join(local, "Microsoft", "VisualStudio", "17.0_1a2b3c4d", "ComponentModelCache"), 10, 512 * 1024, (i) => `cache${i}.dat`);
want(join(local, "Microsoft", "VisualStudio", "17.0_1a2b3c4d", "ComponentModelCache"));
files(join(local, "D3DSCache", "5a1b2c3d4e"), 60, 64 * 1024, (i) => `shader${i}.idx`);
want(join(local, "D3DSCache"));

// Browsers, every profile, and chat apps' web caches.
for (const profileName of ["Default", "Profile 1"]) {
  const chrome = join(local, "Google", "Chrome", "User Data", profileName);
  files(join(chrome, "Cache", "Cache_Data"), 300, 40 * 1024, (i) => `f_${String(i).padStart(6, "0")}`);
  want(join(chrome, "Cache"));
  files(join(chrome, "Code Cache", "js"), 150, 32 * 1024);
  want(join(chrome, "Code Cache"));
  text(join(chrome, "Preferences"), "{}\n");
}
{
  const edge = join(local, "Microsoft", "Edge", "User Data", "Default");
  files(join(edge, "Cache", "Cache_Data"), 200, 40 * 1024, (i) => `f_${String(i).padStart(6, "0")}`);
  want(join(edge, "Cache"));
  const firefox = join(local, "Mozilla", "Firefox", "Profiles", "ab12.default-release");
  files(join(firefox, "cache2", "entries"), 200, 32 * 1024);
  want(join(firefox, "cache2"));
}
for (const app of [join(roaming, "Slack"), join(roaming, "discord"), join(roaming, "Microsoft", "Teams")]) {
  files(join(app, "Cache", "Cache_Data"), 100, 48 * 1024);
  want(join(app, "Cache"));
}

// Downloads: old installers and a large archive (reclaimable), fresh files (not).
{
  const downloads = join(profile, "Downloads");
  for (const [name, size, days] of [
    ["VSCodeUserSetup-x64-1.85.1.exe", 110 * MiB, 200],
    ["dataset-2023.zip", 120 * MiB, 200],
  ]) {
    file(join(downloads, name), size, days);
    want(join(downloads, name));
  }
  // Below the 100 MiB a Windows download must reach to be offered: kept, not counted.
  file(join(downloads, "node-v20.11.0-x64.msi"), 30 * MiB, 120);
  file(join(downloads, "invoice-december.pdf"), 2 * MiB);
  file(join(downloads, "Win11_23H2.iso"), 20 * MiB, 2);
}

// %TEMP%: old leftovers (reclaimable), a fresh session folder (not).
for (let i = 0; i < 10; i++) {
  const folder = join(temp, `msbuild-${i}`);
  files(folder, 20, 48 * 1024, (k) => `o${k}.tmp`);
  age(folder, 15 + i);
  want(folder);
}
for (let i = 0; i < 30; i++) {
  file(join(temp, `crash-${i}.dmp`), 64 * 1024, 10 + i);
  want(join(temp, `crash-${i}.dmp`));
}
files(join(temp, "fresh-session"), 40, 16 * 1024);

// Things a user keeps.
files(join(profile, "Documents", "reports"), 60, 64 * 1024, (i) => `report${i}.docx`);
files(join(profile, "Pictures"), 40, 256 * 1024, (i) => `photo${i}.jpg`);
files(join(driveD, "photos"), 20, 256 * 1024, (i) => `img${i}.jpg`);

// The runner: one request per process, as the desktop would send it.
function ask(command, args = {}) {
  const started = process.hrtime.bigint();
  const run = spawnSync(wine, [headless], { env, input: JSON.stringify({ id: 1, command, args }) + "\n", encoding: "utf8", maxBuffer: 1 << 28 });
  const took = Number(process.hrtime.bigint() - started) / 1e9;
  const answer = run.stdout.split("\n").filter((line) => line.startsWith("{")).map((line) => JSON.parse(line)).find((line) => line.id === 1);
  if (!answer?.ok) throw new Error(`${command}: ${answer?.error ?? run.stderr}`);
  return { value: answer.result, took };
}
// The files' bytes below a path, apparent and occupied: Windows counts a folder's files and not
// the blocks the host's file system gives the folders themselves (NTFS keeps small folders in
// its table), so the folders are left out of both.
function filesBytes(path) {
  const sum = { apparent: 0, occupied: 0 };
  const visit = (entry) => {
    const stat = lstatSync(entry);
    if (stat.isDirectory()) for (const name of readdirSync(entry)) visit(join(entry, name));
    else if (stat.isFile()) {
      sum.apparent += stat.size;
      sum.occupied += stat.blocks * 512;
    }
  };
  visit(path);
  return sum;
}

const catalog = ask("get_scan_locations").value;
const ticked = catalog.filter((location) => location.defaultSelected).map((location) => location.path);
const scan = ask("scan_artifacts", { request: { paths: ticked } });
const findings = scan.value.artifacts.map((f) => ({ ...f, host: hostPath(f.path) }));
spawnSync(wineserver, ["-k"], { env });

const inside = (path, folder) => path.toLowerCase() === folder.toLowerCase() || path.toLowerCase().startsWith(folder.toLowerCase() + "/");
const measured = new Map(reclaimable.map((path) => [path, filesBytes(path)]));
const total = { wanted: 0, found: 0, occupied: 0, allocated: 0 };
const rows = [];
for (const path of reclaimable) {
  const covering = findings.filter((f) => inside(f.host, path));
  const row = {
    path: path.slice(root.length + 1),
    wanted: measured.get(path).apparent,
    found: covering.reduce((sum, f) => sum + f.sizeBytes, 0),
    occupied: measured.get(path).occupied,
    allocated: covering.reduce((sum, f) => sum + (f.allocatedBytes ?? f.sizeBytes), 0),
  };
  for (const key of Object.keys(total)) total[key] += row[key];
  rows.push(row);
}
const elsewhere = findings.filter((f) => !reclaimable.some((path) => inside(f.host, path)));
const ticked_elsewhere = elsewhere.filter((f) => f.selectedByDefault);

const mb = (n) => (n / 1e6).toFixed(1);
const shown = (path) => (path.startsWith(root) ? path.slice(root.length + 1) : path);
console.log(`prefix: ${prefix} (user ${user}; D: is ${driveD})`);
console.log(`catalog: ${catalog.length} locations, ${ticked.length} ticked by default:`);
for (const location of catalog) {
  console.log(`  ${location.defaultSelected ? "x" : " "} ${location.kind.padEnd(11)} ${location.path}`);
}
console.log(`scan: ${findings.length} findings, ${scan.value.scannedEntries} entries read, ${scan.took.toFixed(2)} s (Wine's start included)`);
console.log(`\n${"reclaimable path".padEnd(72)}    files      found  occupied  allocated  (MB)`);
const grouped = new Map();
for (const row of rows) {
  const key = row.path.replace(/crash-\d+\.dmp$/, "crash-*.dmp").replace(/msbuild-\d+$/, "msbuild-*");
  const sum = grouped.get(key) ?? { wanted: 0, found: 0, occupied: 0, allocated: 0 };
  for (const k of Object.keys(sum)) sum[k] += row[k];
  grouped.set(key, sum);
}
for (const [path, row] of grouped) {
  const figures = [row.wanted, row.found, row.occupied, row.allocated].map((n) => mb(n).padStart(10)).join(" ");
  console.log(`  ${path.padEnd(70)} ${figures}${row.found === 0 ? "   MISSED" : ""}`);
}
const percent = (a, b) => (b > 0 ? ((100 * a) / b).toFixed(1) : "-");
const offeredOccupied = findings.reduce((sum, f) => sum + (f.allocatedBytes ?? f.sizeBytes), 0);
console.log(`\nfound ${mb(total.found)} MB of the ${mb(total.wanted)} MB the reclaimable paths' files hold: ${percent(total.found, total.wanted)} %`);
console.log(
  `by occupied bytes: recall ${percent(total.allocated, total.occupied)} %, precision ${percent(total.allocated, offeredOccupied)} %; ` +
    `findings outside the reclaimable paths: ${elsewhere.length} (${ticked_elsewhere.length} ticked)`,
);
for (const f of elsewhere) console.log(`  ${shown(f.host)}  ${f.category}  ${f.risk}  ${f.selectedByDefault ? "ticked" : ""}  ${mb(f.sizeBytes)} MB`);

if (process.env.KEEP) console.log(`kept: ${root}`);
else rmSync(root, { recursive: true, force: true });
