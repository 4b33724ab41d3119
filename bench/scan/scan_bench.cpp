// Builds a deterministic synthetic developer tree and times the scan engine against a plain
// std::filesystem walk of the same tree, in the same run.
//
//   corvell-scan-bench generate <folder> <entries>   builds the tree (nothing is timed)
//   corvell-scan-bench compare <folder>              times run_scan and the baseline walk

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "system/scan_engine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// "stem" followed by the number (built by appending: GCC 12 warns wrongly about operator+ here).
std::string numbered(std::string_view stem, int number) {
  std::string name(stem);
  name.append(std::to_string(number));
  return name;
}

// Writes the tree with as few calls as possible and counts what it made.
class TreeWriter {
 public:
  // Counts one entry per call, whatever create_directories does: "node_modules/pkg0/lib" can make
  // three folders yet adds 1, and a failed call adds 1 too. The total can therefore differ from
  // what a walk of the tree finds.
  void folder(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    ++entries_;
  }
  // Creates or empties one file. The folder must already be there, since open makes no parents; a
  // file that cannot be opened is left out of the count.
  void file(const fs::path& path, std::uint64_t size = 16, int age_days = 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    static constexpr char kContent[] = "0123456789abcdef";
    // kContent has 16 characters before its terminating zero, so sizes up to 16 are written from
    // it and larger ones are set by length alone.
    if (size <= 16) {
      (void)!::write(fd, kContent, size);
    } else {
      (void)!::ftruncate(fd, static_cast<off_t>(size));  // sparse: costs no room
    }
    // The times are set after the content, because writing or resizing would move the modification
    // time back to now. Age 0 keeps the time of creation.
    if (age_days > 0) {
      // File times count from the Unix epoch, so this needs the system clock and not the steady
      // one used for timing. An age of 10 days goes back 240 hours.
      const auto when = std::chrono::system_clock::now() - std::chrono::hours(24 * age_days);
      struct timespec times[2];
      times[0].tv_sec =
          std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
      times[0].tv_nsec = 0;
      // futimens takes the access time first and the modification time second; both get the same
      // moment.
      times[1] = times[0];
      ::futimens(fd, times);
    }
    ::close(fd);
    ++entries_;
  }
  void files(const fs::path& folder_path, const std::string& stem, int count) {
    for (int i = 0; i < count; ++i) file(folder_path / numbered(stem, i));
  }
  [[nodiscard]] std::uint64_t entries() const { return entries_; }

 private:
  std::uint64_t entries_ = 0;
};

// One project of the tree: sources, .git, node_modules and, by its number, a Rust target, a
// Python environment with byte-code caches, and a dist folder.
void project(TreeWriter& out, const fs::path& at, int number) {
  // The number only picks the extras. The common part counts 247 entries, the Rust target adds 62,
  // the Python part 72 and dist 11. Project 0 gets all of them (392), project 1 none, and the next
  // with all three is project 60.
  out.folder(at);
  out.file(at / "package.json");
  out.file(at / "README.md");
  out.folder(at / "src");
  out.files(at / "src", "module", 20);
  out.folder(at / ".git" / "objects" / "aa");
  out.folder(at / ".git" / "objects" / "bb");
  out.file(at / ".git" / "HEAD");
  out.files(at / ".git" / "objects" / "aa", "obj", 10);
  out.files(at / ".git" / "objects" / "bb", "obj", 10);
  for (int p = 0; p < 20; ++p) {
    const fs::path package = at / "node_modules" / numbered("pkg", p);
    // Creating lib also creates the package folder that the files below need. Each package counts
    // 10 entries, so the 20 packages make up 200 of a project's 247.
    out.folder(package / "lib");
    out.file(package / "package.json");
    out.files(package, "file", 5);
    out.files(package / "lib", "part", 3);
  }
  if (number % 3 == 0) {
    out.file(at / "Cargo.toml");
    out.folder(at / "target" / "debug" / "deps");
    out.files(at / "target" / "debug" / "deps", "lib", 60);
  }
  if (number % 4 == 0) {
    out.file(at / "pyproject.toml");
    for (int p = 0; p < 10; ++p) {
      const fs::path package = at / ".venv" / "lib" / "site-packages" / numbered("py", p);
      out.folder(package);
      out.files(package, "mod", 5);
    }
    out.folder(at / "src" / "__pycache__");
    out.files(at / "src" / "__pycache__", "mod.pyc", 10);
  }
  if (number % 5 == 0) {
    out.folder(at / "dist");
    out.files(at / "dist", "bundle", 10);
  }
}

// The shared folders come first and count 2508 entries, so that is the smallest tree, however few
// are wanted.
int generate(const fs::path& root, std::uint64_t wanted) {
  TreeWriter out;
  out.folder(root);
  out.folder(root / ".cache" / "pip" / "http");
  out.files(root / ".cache" / "pip" / "http", "wheel", 1000);
  out.folder(root / "AppData" / "Local" / "npm-cache" / "_cacache");
  out.files(root / "AppData" / "Local" / "npm-cache" / "_cacache", "blob", 1000);
  out.folder(root / "tmp");
  for (int i = 0; i < 500; ++i) out.file(root / "tmp" / numbered("old", i), 16, 10);
  out.folder(root / "Downloads");
  // These two sizes are sparse lengths. The ULL suffix matters: 2 << 30 does not fit a 32-bit int.
  out.file(root / "Downloads" / "installer.exe", 150ULL << 20, 40);
  out.file(root / "Downloads" / "disk.iso", 2ULL << 30, 100);
  out.file(root / "Downloads" / "notes.txt");
  // The count is checked between projects, so the last one is always finished and the total may
  // pass the wanted number. For 3000, project 0 brings 2508 to 2900 and project 1 brings it to
  // 3147, where the loop ends.
  for (int number = 0; out.entries() < wanted; ++number) {
    project(out, root / "projects" / numbered("p", number), number);
  }
  std::printf("generated %llu entries in %s\n", static_cast<unsigned long long>(out.entries()),
              root.c_str());
  return 0;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int compare(const fs::path& root) {
  ::setenv("TEMP", (root / "tmp").c_str(), 1);  // as the headless run in run.sh
  // Baseline: a plain recursive walk that asks each entry's size and time, as the scan must.
  std::uint64_t baseline_entries = 0;
  std::uint64_t baseline_bytes = 0;
  // Starts above any real time, so the first round always replaces it.
  double baseline = 1e9;
  double scan = 1e9;
  double without_projects = 1e9;
  corvell::ScanReport report;
  // The passes take turns within a round and each keeps its fastest time, so a slow first pass
  // over files not yet cached does not decide the ratios.
  for (int round = 0; round < 3; ++round) {
    auto start = Clock::now();
    // Reset each round, so that the printed count is that of one walk and not the sum of three.
    baseline_entries = 0;
    baseline_bytes = 0;
    std::error_code error;
    // With the error code, a root that cannot be opened or a step that fails ends the walk instead
    // of throwing. Links to folders are not entered by default.
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::end(it);
         it.increment(error)) {
      ++baseline_entries;
      struct stat st {};
      // lstat describes a link itself, so a link's target adds no bytes.
      if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        baseline_bytes += static_cast<std::uint64_t>(st.st_size);
      }
    }
    baseline = std::min(baseline, seconds_since(start));

    // The same scan without project attribution, alternating with the full one.
    start = Clock::now();
    (void)corvell::run_scan({root.string()}, root / ".no-quarantine", nullptr, 0, {}, false);
    without_projects = std::min(without_projects, seconds_since(start));

    start = Clock::now();
    // Each round replaces the report: the counts printed below come from the last round, the time
    // from the fastest.
    report = corvell::run_scan({root.string()}, root / ".no-quarantine", nullptr);
    scan = std::min(scan, seconds_since(start));
  }
  std::size_t attributed = 0;
  for (const auto& artifact : report.artifacts) attributed += artifact.project ? 1 : 0;
  std::uint64_t measured = 0;
  for (const auto& artifact : report.artifacts) measured += artifact.itemCount;
  // The rate covers both the entries walked and those counted inside the findings: 1000 walked and
  // 9000 measured in 0.5 s would print 20000 entries/s.
  const auto visited = report.scannedEntries + measured;
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("tree: %llu entries (baseline walk)\n",
              static_cast<unsigned long long>(baseline_entries));
  std::printf("scan: %.3f s, %llu walked + %llu measured entries, %.0f entries/s, %zu findings\n",
              scan, static_cast<unsigned long long>(report.scannedEntries),
              static_cast<unsigned long long>(measured), static_cast<double>(visited) / scan,
              report.artifacts.size());
  std::printf(
      "baseline std::filesystem::recursive_directory_iterator + lstat: %.3f s, %.0f entries/s\n",
      baseline, static_cast<double>(baseline_entries) / baseline);
  std::printf("ratio scan / baseline: %.2f\n", scan / baseline);
  std::printf(
      "scan without project attribution: %.3f s; with / without: %.2f (%zu findings "
      "attributed)\n",
      without_projects, scan / without_projects, attributed);
  // Linux gives ru_maxrss in KiB, hence the division by 1024. The peak is that of the whole
  // process, baseline walks included.
  std::printf("peak resident memory of this process: %.1f MiB\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "generate") {
    // strtoull turns text that is not a number into 0, which builds the shared folders and no
    // project.
    return generate(args[1], std::strtoull(args[2].c_str(), nullptr, 10));
  }
  if (args.size() == 2 && args[0] == "compare") return compare(args[1]);
  std::fprintf(stderr,
               "usage: corvell-scan-bench generate <folder> <entries> | compare <folder>\n");
  return 2;
}
