// Times the quarantine's per-item bookkeeping on many tiny findings (one `__pycache__` with one
// small file in each of N projects), each against the floor of the same work done bare, in the
// same run on the same file system:
//
//   quarantine all  against  one `du -sb` of the tree, then per item a folder, a small record
//                            and, after one `syncfs` for all the records, the rename of the
//                            finding into its folder;
//   restore all     against  the bare renames of those findings back (until the answer; the
//                            deletion of the emptied item folders after it is timed apart);
//   purge all       against  `rm -rf` of a copy of the same quarantined content (`cp -a`,
//                            flushed, untimed); `--rm-first` times `rm -rf` before the purge
//                            instead of after it, so that rounds can alternate the two.
//
// The last line holds the times in seconds, for scripts that take turns between builds.
//
//   corvell-quarantine-tiny-bench <folder> [findings] [--rm-first]   default 5000 findings;
//                                                                     <folder> is made and
//                                                                     removed again

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_shell.h"
#include "common/uuid.h"
#include "platform/directory_handle.h"
#include "platform/file_system.h"
#include "quarantine/purge_items.h"
#include "quarantine/quarantine_items.h"
#include "quarantine/quarantine_store.h"
#include "quarantine/restore_items.h"
#include "system/scan_engine.h"

namespace {

namespace fs = std::filesystem;
using corvell::bench::Clock;
using corvell::bench::quoted;
using corvell::bench::seconds_since;
using corvell::bench::shell;

bool flush(const fs::path& folder) {
  auto handle = corvell::platform::DirectoryHandle::open(folder);
  return handle && handle->flush_volume();
}

// N projects, each with a module and its byte code: one tiny finding per project.
std::vector<fs::path> generate(const fs::path& tree, std::size_t findings) {
  std::vector<fs::path> paths;
  fs::create_directories(tree / "tmp");
  for (std::size_t i = 0; i < findings; ++i) {
    const auto project = tree / ("project-" + std::to_string(i));
    fs::create_directories(project / "__pycache__");
    std::ofstream(project / "module.py") << "VALUE = " << i << "\n";
    std::ofstream(project / "__pycache__" / "module.cpython-311.pyc")
        << "\xa7\r\r\n"
        << std::string(96, static_cast<char>('a' + i % 26));
    paths.push_back(project / "__pycache__");
  }
  return paths;
}

std::string new_id() {
  std::array<std::byte, 16> random{};
  (void)corvell::platform::random_bytes(random);
  return corvell::uuid_v4_text(random);
}

// A record of the size the move writes.
std::string bare_record(const std::string& id, const fs::path& path) {
  return "{\n  \"id\": \"" + id + "\",\n  \"name\": \"__pycache__\",\n  \"originalPath\": \"" +
         path.string() +
         "\",\n  \"category\": \"python-cache\",\n  \"sizeBytes\": 100,\n  \"itemCount\": 2,\n"
         "  \"quarantinedAt\": \"2026-01-01T00:00:00Z\",\n  \"allocatedBytes\": 8192\n}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [findings] [--rm-first]\n", argv[0]);
    return 2;
  }
  const fs::path folder = fs::absolute(argv[1]);
  const std::size_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 5000;
  const bool rm_first = argc > 3 && std::string(argv[3]) == "--rm-first";
  const fs::path tree = folder / "tree";
  const fs::path quarantine = folder / "quarantine";
  const fs::path bare = folder / "bare-quarantine";
  fs::remove_all(folder);
  fs::create_directories(quarantine);
  fs::create_directories(bare);
  ::setenv("TEMP", (tree / "tmp").c_str(), 1);
  const auto findings = generate(tree, count);
  if (!flush(folder)) return 1;

  // The floors: the same work done bare.
  auto start = Clock::now();
  if (!shell("du -sb " + quoted(tree) + " > /dev/null")) return 1;
  std::vector<fs::path> bare_items;
  for (const auto& path : findings) {
    const auto id = new_id();
    const auto item = bare / id;
    fs::create_directory(item);
    std::ofstream(item / "manifest.json") << bare_record(id, path);
    bare_items.push_back(item);
  }
  if (!flush(bare)) return 1;
  for (std::size_t k = 0; k < findings.size(); ++k) {
    fs::rename(findings[k], bare_items[k] / "content");
  }
  const double bare_move = seconds_since(start);
  start = Clock::now();
  for (std::size_t k = 0; k < findings.size(); ++k) {
    fs::rename(bare_items[k] / "content", findings[k]);
  }
  const double bare_restore = seconds_since(start);
  fs::remove_all(bare);
  if (!flush(folder)) return 1;

  const corvell::ProgressSink quiet = [](const corvell::ScanProgress&) {};
  start = Clock::now();
  const auto report = corvell::run_scan({tree.string()}, quarantine, quiet);
  const double scan = seconds_since(start);
  corvell::QuarantineRequest request;
  for (const auto& artifact : report.artifacts) request.paths.push_back(artifact.path);

  start = Clock::now();
  const auto moved = *corvell::quarantine_items_in(quarantine, request);
  const double move_in = seconds_since(start);

  auto listed_ids = [&] {
    corvell::IdsRequest ids;
    if (auto listed = corvell::list_quarantine_in(quarantine)) {
      for (const auto& entry : *listed) ids.ids.push_back(entry.id);
    }
    return ids;
  };
  auto listed = listed_ids();  // the page sends the ids it listed
  start = Clock::now();
  const auto restored = *corvell::restore_items_in(quarantine, listed);
  const double restore = seconds_since(start);
  start = Clock::now();
  corvell::delete_leftovers(quarantine);
  const double restore_cleanup = seconds_since(start);

  const auto moved_again = *corvell::quarantine_items_in(quarantine, request);
  listed = listed_ids();
  const fs::path copy = folder / "quarantine-copy";
  if (!shell("cp -a " + quoted(quarantine) + " " + quoted(copy) + " && sync")) return 1;
  double remove = 0;
  const auto remove_copy = [&] {
    const auto from = Clock::now();
    const bool removed = shell("rm -rf " + quoted(copy));
    remove = seconds_since(from);
    return removed;
  };
  if (rm_first && !remove_copy()) return 1;
  start = Clock::now();
  const auto purged = *corvell::purge_items_in(quarantine, listed);
  const double purge = seconds_since(start);
  start = Clock::now();
  corvell::delete_leftovers(quarantine);
  const double purge_cleanup = seconds_since(start);
  if (!rm_first && !remove_copy()) return 1;

  std::printf("findings: %zu; moved %llu, restored %llu, moved again %llu, purged %llu\n",
              report.artifacts.size(), static_cast<unsigned long long>(moved.succeeded),
              static_cast<unsigned long long>(restored.succeeded),
              static_cast<unsigned long long>(moved_again.succeeded),
              static_cast<unsigned long long>(purged.succeeded));
  std::printf("scan of the tree (for reference)        %8.3f s\n", scan);
  std::printf("floor: du -sb, mkdir + record, syncfs, rename %8.3f s\n", bare_move);
  std::printf("quarantine all                          %8.3f s  ratio %.2f (target <= 1.5)\n",
              move_in, move_in / bare_move);
  std::printf("floor: bare renames back                %8.3f s\n", bare_restore);
  std::printf("restore all (until the answer)          %8.3f s  ratio %.2f (target <= 3)\n",
              restore, restore / bare_restore);
  std::printf("  clean-up after the answer             %8.3f s\n", restore_cleanup);
  std::printf("rm -rf of a copy of the quarantine      %8.3f s\n", remove);
  std::printf("purge all                               %8.3f s  ratio %.2f (target <= 1.2)\n",
              purge, purge / remove);
  std::printf("  clean-up after the answer             %8.3f s\n", purge_cleanup);
  std::printf(
      "times scan %.6f floor_move %.6f quarantine %.6f floor_restore %.6f restore %.6f "
      "restore_cleanup %.6f rm %.6f purge %.6f purge_cleanup %.6f\n",
      scan, bare_move, move_in, bare_restore, restore, restore_cleanup, remove, purge,
      purge_cleanup);
  fs::remove_all(folder);
  const bool complete = moved.succeeded == count && restored.succeeded == count &&
                        moved_again.succeeded == count && purged.succeeded == count;
  return complete ? 0 : 1;
}
