/*
 * Runs real scans over small temporary folder trees and checks the progress events they send, in
 * order and number by number. The fixture's scan() passes the roots to run_scan with a sink on a
 * test host, then turns each recorded payload into a Seen, so a test can compare a whole run at
 * once. The expected percentages share the range from 4 to 96 evenly among the roots, with 98 for
 * summing up and 100 at the end.
 */
#include "system/scan_progress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/system_commands.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "system/scan_engine.h"

namespace corvell {
namespace {

using testing::TempDir;
using testing::TestHost;
using testing::write_text;
namespace fs = std::filesystem;

// One event as (stage, currentRoot, completedRoots, totalRoots, scannedEntries, percent,
// scannedBytes).
struct Seen {
  std::string stage;
  std::string root;
  std::uint64_t completed;
  std::uint64_t total;
  std::uint64_t entries;
  int percent;
  std::uint64_t bytes;
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Seen;
// without it a failed comparison prints raw bytes.
void PrintTo(const Seen& seen, std::ostream* out) {
  *out << "{" << seen.stage << ", " << seen.root << ", " << seen.completed << "/" << seen.total
       << ", " << seen.entries << ", " << seen.percent << "%, " << seen.bytes << " B}";
}

class ScanProgressTest : public ::testing::Test {
 protected:
  // Scans through the host's event channel and returns the events it sent.
  std::vector<Seen> scan(const std::vector<fs::path>& roots) {
    // A new host for each call keeps the events of an earlier scan in the same test out of the
    // result.
    const TestHost host;
    std::vector<std::string> texts;
    for (const auto& root : roots) texts.push_back(root.string());
    (void)run_scan(texts, dir_ / "quarantine", host_progress_sink(host.host()));
    std::vector<Seen> seen;
    for (const auto& [name, payload] : host.events().events()) {
      EXPECT_EQ(name, "scan-progress");
      std::vector<std::string> keys;
      for (const auto& [key, value] : payload.items()) keys.push_back(key);
      // Comparing vectors checks the order of the keys as well as their names.
      EXPECT_EQ(keys,
                (std::vector<std::string>{"stage", "currentRoot", "completedRoots", "totalRoots",
                                          "scannedEntries", "percent", "scannedBytes"}));
      seen.push_back(Seen{payload["stage"], payload["currentRoot"], payload["completedRoots"],
                          payload["totalRoots"], payload["scannedEntries"], payload["percent"],
                          payload["scannedBytes"]});
    }
    return seen;
  }

  TempDir dir_;
  // Initialized after dir_, whose folder must exist for canonical() to succeed; keep this order of
  // declaration.
  fs::path base_ = fs::canonical(dir_.path());
};

// A root that does not exist is left out of totalRoots. With nothing to scan the bar starts at
// 100, so it drops to 98 before the end.
TEST_F(ScanProgressTest, WithoutRootsThreeEvents) {
  EXPECT_EQ(scan({base_ / "missing"}), (std::vector<Seen>{{"准备扫描", "", 0, 0, 0, 100, 0},
                                                          {"正在汇总结果", "", 0, 0, 0, 98, 0},
                                                          {"扫描完成", "", 0, 0, 0, 100, 0}}));
}

TEST_F(ScanProgressTest, OneAndTwoRootsShareTheBarAndOnlyTheLastEventShows100) {
  const fs::path a = base_ / "a";
  const fs::path b = base_ / "b";
  write_text(a / "x.txt", "x");
  write_text(a / "y.txt", "yyy");
  // Stays empty, yet the folder itself counts as an entry: a gives 3 (folder and two files), b
  // raises the total to 4.
  fs::create_directories(b);
  const std::string ta = a.string();
  const std::string tb = b.string();

  // Bytes: those of the files counted so far.
  EXPECT_EQ(scan({a}), (std::vector<Seen>{{"准备扫描", "", 0, 1, 0, 3, 0},
                                          {"正在扫描", ta, 0, 1, 0, 4, 0},
                                          {"正在扫描", ta, 0, 1, 1, 4, 0},
                                          {"正在扫描", ta, 1, 1, 3, 96, 4},
                                          {"正在汇总结果", "", 1, 1, 3, 98, 4},
                                          {"扫描完成", "", 1, 1, 3, 100, 4}}));
  // Each root gets 92 / 2 = 46 points, so a ends and b starts at 4 + 46 = 50.
  EXPECT_EQ(scan({a, b}), (std::vector<Seen>{{"准备扫描", "", 0, 2, 0, 3, 0},
                                             {"正在扫描", ta, 0, 2, 0, 4, 0},
                                             {"正在扫描", ta, 0, 2, 1, 4, 0},
                                             {"正在扫描", ta, 1, 2, 3, 50, 4},
                                             {"正在扫描", tb, 1, 2, 3, 50, 4},
                                             {"正在扫描", tb, 1, 2, 4, 50, 4},
                                             {"正在扫描", tb, 2, 2, 4, 96, 4},
                                             {"正在汇总结果", "", 2, 2, 4, 98, 4},
                                             {"扫描完成", "", 2, 2, 4, 100, 4}}));
}

TEST_F(ScanProgressTest, WalkingEventsEvery250EntriesAndNoneForAWholeRootFinding) {
  const fs::path big = base_ / "big";
  fs::create_directories(big);
  // With the folder itself this makes 600 entries, enough to pass 250 and 500 but not 750. The
  // files are empty, so bytes stay 0 until the cache root is measured.
  for (int i = 0; i < 599; ++i) write_text(big / ("f" + std::to_string(i)), "");
  write_text(base_ / "AppData" / "Local" / "npm-cache" / "index", "xy");

  const auto events = scan({big, base_ / "AppData" / "Local" / "npm-cache"});
  std::vector<std::uint64_t> walked;
  for (const auto& seen : events) {
    // Leaves out the start event of big (no entries yet) and its end event (completed is 1).
    if (seen.stage == "正在扫描" && seen.completed == 0 && seen.entries > 0)
      walked.push_back(seen.entries);
  }
  EXPECT_EQ(walked, (std::vector<std::uint64_t>{1, 250, 500}));
  // 0.85 * 46 * (1 - e^(-500/3000)) = 5.99..., so the third walking event shows 4 + 6 = 10
  EXPECT_EQ(events[4].percent, 10);
  // The cache root: start and end only.
  EXPECT_EQ(events[6], (Seen{"正在扫描", (base_ / "AppData" / "Local" / "npm-cache").string(), 1, 2,
                             600, 50, 0}));
  // Its end event counts the entry read to measure it, and its bytes.
  EXPECT_EQ(events[7], (Seen{"正在扫描", (base_ / "AppData" / "Local" / "npm-cache").string(), 2, 2,
                             601, 96, 2}));
  // 1 to prepare, 5 for big (start, three walking, end), 2 for the cache root and 2 to finish.
  EXPECT_EQ(events.size(), 10U);
}

TEST_F(ScanProgressTest, AThousandRootsStayBelow96UntilTheLastEnds) {
  std::vector<fs::path> roots;
  for (int i = 0; i < 1000; ++i) {
    roots.push_back(base_ / ("r" + std::to_string(i)));
    fs::create_directories(roots.back());
  }
  const auto events = scan(roots);
  ASSERT_EQ(events.size(), 1U + 3 * 1000 + 2);
  // Root k, counted from 0, sends its start, first entry and end at 1 + 3k, 2 + 3k and 3 + 3k, so
  // multiples of 3 are end events. The last root starts with 999 of 1000 done, an even share of 4
  // + 92 * 0.999 = 95.9, and must still show at most 95.
  for (std::size_t i = 1; i + 2 < events.size(); ++i) {
    const bool end_event = (i % 3) == 0;
    EXPECT_LE(events[i].percent, end_event ? 96 : 95) << i;
  }
  EXPECT_EQ(events[events.size() - 3].percent, 96);
  EXPECT_EQ(events[events.size() - 3].completed, 1000U);
}

}  // namespace
}  // namespace corvell
