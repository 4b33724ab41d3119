// Times moving every finding of a synthetic tree into the quarantine, restoring them all, and
// moving them in again to purge them, each as a ratio to the scan that found them, in one run.
// The restore's answer and the deletion of the emptied item folders that follows it are timed
// apart: the command answers before that clean-up, which runs on its own afterwards.
// Before the purge, the quarantine is copied (`cp -a`, untimed, flushed) and the copy removed
// with `rm -rf`: the baseline that deletes the same content. `--rm-first` times `rm -rf` before
// the purge instead of after it, so that rounds can alternate the two. The last line holds
// the times in seconds for bench/quarantine/run.sh.
//
//   corvell-quarantine-bench <tree> [--rm-first]   a tree made by `corvell-scan-bench
//                                                  generate`; the quarantine goes next to it,
//                                                  on the same file system; the purge deletes
//                                                  every finding, so run it on a copy

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_shell.h"
#include "platform/directory_handle.h"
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

std::vector<std::string> listed_ids(const fs::path& quarantine) {
  std::vector<std::string> ids;
  for (const auto& item : fs::directory_iterator(quarantine)) {
    if (item.path().filename().string().starts_with(".")) continue;  // never listed
    if (auto entry = corvell::read_entry(item.path() / "manifest.json")) ids.push_back(entry->id);
  }
  return ids;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string option = argc == 3 ? argv[2] : "";
  const bool rm_first = option == "--rm-first";
  const bool no_purge = option == "--no-purge";  // for profiling the move and the restore
  if (argc != 2 && !rm_first && !no_purge) {
    std::fprintf(stderr,
                 "usage: %s <tree made by corvell-scan-bench generate> [--rm-first | --no-purge]\n",
                 argv[0]);
    return 2;
  }
  const fs::path root = fs::canonical(argv[1]);
  const fs::path quarantine = root.parent_path() / (root.filename().string() + "-quarantine");
  fs::remove_all(quarantine);
  fs::create_directories(quarantine);
  ::setenv("TEMP", (root / "tmp").c_str(), 1);

  // The move flushes its records to the disk once per batch; flush what generating the tree left
  // unwritten first, so that the move does not pay for it.
  if (auto folder = corvell::platform::DirectoryHandle::open(root)) (void)folder->flush_volume();

  const corvell::ProgressSink quiet = [](const corvell::ScanProgress&) {};
  auto start = Clock::now();
  const auto report = corvell::run_scan({root.string()}, quarantine, quiet);
  const double scan = seconds_since(start);
  corvell::QuarantineRequest request;
  for (const auto& artifact : report.artifacts) request.paths.push_back(artifact.path);

  start = Clock::now();
  const auto moved = *corvell::quarantine_items_in(quarantine, request);
  const double move_in = seconds_since(start);

  corvell::IdsRequest listed{listed_ids(quarantine)};  // the page sends the ids it listed
  start = Clock::now();
  const auto restored = *corvell::restore_items_in(quarantine, listed);
  const double restore = seconds_since(start);
  start = Clock::now();
  corvell::delete_leftovers(quarantine);
  const double cleanup = seconds_since(start);

  if (no_purge) {
    std::printf(
        "scan %.3f s, quarantine all %.3f s (x%.2f), restore all %.3f s (x%.2f), then clean-up "
        "%.3f s\n",
        scan, move_in, move_in / scan, restore, restore / scan, cleanup);
    fs::remove_all(quarantine);
    return 0;
  }
  const auto moved_again = *corvell::quarantine_items_in(quarantine, request);
  listed.ids = listed_ids(quarantine);
  const fs::path copy = quarantine.parent_path() / (quarantine.filename().string() + "-copy");
  fs::remove_all(copy);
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
  if (!rm_first && !remove_copy()) return 1;

  std::printf(
      "findings: %zu (%llu entries scanned); moved %llu, restored %llu, moved again %llu, "
      "purged %llu\n",
      report.artifacts.size(), static_cast<unsigned long long>(report.scannedEntries),
      static_cast<unsigned long long>(moved.succeeded),
      static_cast<unsigned long long>(restored.succeeded),
      static_cast<unsigned long long>(moved_again.succeeded),
      static_cast<unsigned long long>(purged.succeeded));
  std::printf("baseline  scan of the tree        %8.3f s\n", scan);
  std::printf("quarantine all findings           %8.3f s  ratio %.2f (target <= 0.6)\n", move_in,
              move_in / scan);
  std::printf("restore all (until the answer)     %8.3f s  ratio %.2f (target <= 0.2)\n", restore,
              restore / scan);
  std::printf("  clean-up after the answer       %8.3f s\n", cleanup);
  std::printf("purge all (deletes every byte)    %8.3f s  ratio %.2f\n", purge, purge / scan);
  std::printf("rm -rf of a copy of the same      %8.3f s  purge / rm -rf %.2f (target <= 1.1)\n",
              remove, purge / remove);
  std::printf("times scan %.6f quarantine %.6f restore %.6f cleanup %.6f purge %.6f rm %.6f\n",
              scan, move_in, restore, cleanup, purge, remove);
  fs::remove_all(quarantine);
  return moved.failed == 0 && restored.failed == 0 && purged.failed == 0 ? 0 : 1;
}
