// Links planted by another process between the page's choice and the back end's work: in place
// of a parent folder, of an item folder, or swapped in and out (renameat2) while the back end
// works. Nothing outside the chosen paths may ever be moved, written or deleted. The tests make
// the links themselves, which Wine cannot; on Windows every reparse point is a link to the same
// code (tests/windows, scripts/test-windows.sh).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <thread>

#include "hostile_cases_fixture.h"

namespace corvell {
namespace {

using testing::HostileCasesTest;
using testing::read_text;
using testing::write_text;
namespace fs = std::filesystem;

constexpr char kThroughLink[] = "后端安全校验未通过，已拒绝移动：路径中含有链接";

TEST_F(HostileCasesTest, AParentReplacedByALinkAfterTheScanRefusesTheMove) {
  const auto chosen = project(home() / "mine" / "app", "mine");
  const auto other = project(home() / "theirs" / "app", "theirs");
  plant_link(home() / "mine" / "app", home() / "theirs" / "app", home() / "mine-app");

  EXPECT_EQ(move({chosen.string()}).items,
            (std::vector<OperationOutcome>{{chosen.string(), false, kThroughLink}}));
  EXPECT_EQ(read_text(other / "marker.txt"), "theirs");
  EXPECT_TRUE(listed().empty());
}

TEST_F(HostileCasesTest, PurgeRemovesAnItemFolderReplacedByALinkAsTheLinkOnly) {
  const auto id = add_item(home() / "x.log", "payload");
  write_text(home() / "outside" / "content" / "keep.txt", "precious");
  write_text(home() / "outside" / "manifest.json", read_text(quarantine() / id / "manifest.json"));
  plant_link(quarantine() / id, home() / "outside", dir_ / "stash");

  EXPECT_TRUE(listed().empty());  // an item folder is never reached through a link
  const auto report = purge({id});
  EXPECT_EQ(report.items, (std::vector<OperationOutcome>{{id, true, "已永久删除"}}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(quarantine() / id)));
  EXPECT_EQ(read_text(home() / "outside" / "content" / "keep.txt"), "precious");
}

TEST_F(HostileCasesTest, RestoreRefusesTargetsBelowALink) {
  write_text(home() / "elsewhere" / ".keep", "");
  fs::create_directory_symlink(home() / "elsewhere", home() / "linked-parent");
  for (const auto& original :
       {home() / "linked-parent" / "x", home() / "linked-parent" / "deeper" / "x"}) {
    const auto id = add_item(original, "payload");
    EXPECT_EQ(restore({id}).items,
              (std::vector<OperationOutcome>{
                  {original.string(), false, "原位置的上级路径中含有链接，已拒绝恢复"}}))
        << original;
    EXPECT_EQ(read_text(quarantine() / id / "content"), "payload") << original;
  }
  // Nothing was created through the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(home() / "elsewhere"), fs::directory_iterator()),
            1);
}

// A second thread keeps swapping a folder for a link while the back end works. Whatever moment
// the swap hits, nothing outside the chosen paths moves, appears or is deleted.
TEST_F(HostileCasesTest, LinksPlantedWhileMovingRestoringAndPurgingDivertNothing) {
  constexpr int kProjects = 40;
  std::vector<std::string> chosen;
  for (int i = 0; i < kProjects; ++i) {
    chosen.push_back(project(home() / "mine" / std::to_string(i), "mine").string());
    project(home() / "theirs" / std::to_string(i), "theirs");
  }
  auto expect_theirs_intact = [&] {
    for (int i = 0; i < kProjects; ++i) {
      const auto dir = home() / "theirs" / std::to_string(i) / "node_modules";
      EXPECT_EQ(read_text(dir / "marker.txt"), "theirs") << i;
      EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << i;
    }
  };
  // Swaps `folder` with a link to `target` (atomically, so the name never goes missing) over
  // and over while `work` runs; leaves the folder in place at the end.
  auto with_swapping = [&](const fs::path& folder, const fs::path& target, const auto& work) {
    const auto link = dir_ / "planted-link";
    fs::remove(link);
    fs::create_directory_symlink(target, link);
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
      bool swapped = false;
      while (!stop || swapped) {
        if (::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) {
          swapped = !swapped;
        } else {
          break;  // the name is gone: a purge took it (or the link in its place)
        }
        std::this_thread::yield();
      }
    });
    work();
    stop = true;
    swapper.join();
  };

  // Between the scan and the move: the chosen projects' common parent becomes a link.
  OperationReport moved;
  with_swapping(home() / "mine", home() / "theirs", [&] { moved = move(chosen); });
  expect_theirs_intact();
  for (const auto& entry : listed()) {
    EXPECT_EQ(read_text(quarantine() / entry.id / "content" / "marker.txt"), "mine");
  }
  for (const auto& outcome : moved.items) {
    if (!outcome.success) {
      EXPECT_EQ(read_text(fs::path(outcome.target) / "marker.txt"), "mine");
    }
  }

  // Between the list and the restore: the same.
  std::vector<std::string> ids;
  for (const auto& entry : listed()) ids.push_back(entry.id);
  with_swapping(home() / "mine", home() / "theirs", [&] { (void)restore(ids); });
  expect_theirs_intact();
  for (const auto& path : chosen) {
    const bool home_again = fs::exists(fs::path(path) / "marker.txt");
    std::size_t listed_with = 0;
    for (const auto& entry : listed()) listed_with += entry.originalPath == path ? 1 : 0;
    EXPECT_EQ((home_again ? 1U : 0U) + listed_with, 1U) << path;
  }

  // Between the list and the purge: the quarantine folder's items become links to a folder that
  // looks like an item.
  (void)move(chosen);
  ids.clear();
  for (const auto& entry : listed()) ids.push_back(entry.id);
  ASSERT_FALSE(ids.empty());
  write_text(home() / "decoy" / "content" / "keep.txt", "precious");
  write_text(home() / "decoy" / "manifest.json",
             read_text(quarantine() / ids.front() / "manifest.json"));
  with_swapping(quarantine() / ids.front(), home() / "decoy", [&] { (void)purge(ids); });
  EXPECT_EQ(read_text(home() / "decoy" / "content" / "keep.txt"), "precious");
  expect_theirs_intact();
}

}  // namespace
}  // namespace corvell
