// What another process can do to the file system between the page's choice and the back end's
// work: records edited by hand, paths that differ only in case. Nothing outside the chosen paths
// may ever be moved, written or deleted. (Links planted meanwhile: hostile_cases_linux_test.cpp.)

#include <gtest/gtest.h>

#include <set>

#include "hostile_cases_fixture.h"
#include "platform/home_layout.h"
#include "platform/path_text.h"

namespace corvell {
namespace {

using testing::HostileCasesTest;
using testing::read_text;
using testing::write_text;
namespace fs = std::filesystem;

// Records edited by hand: each target is refused and the item stays. Some paths mean different
// things on each platform: "/etc/…" is a protected system tree on Linux and no complete path on
// Windows (no drive), "C:\\Windows\\…" the other way round.
TEST_F(HostileCasesTest, RestoreRefusesTargetsItMustNotWriteTo) {
  const std::string not_absolute = "记录中的原位置不是完整的绝对路径，已拒绝恢复";
  const std::string is_protected = "记录中的原位置是受保护的系统位置，已拒绝恢复";
  const struct {
    std::string original;
    std::string on_linux;
    std::string on_windows;
  } cases[] = {
      {"relative/node_modules", not_absolute, not_absolute},
      {(home() / "a" / ".." / "b").string(), not_absolute, not_absolute},
      {"/", not_absolute, not_absolute},
      {(quarantine() / "x").string(), "记录中的原位置位于隔离区内，已拒绝恢复",
       "记录中的原位置位于隔离区内，已拒绝恢复"},
      {(home() / "Windows" / "x").string(), is_protected, is_protected},
      {"/etc/corvell-test", is_protected, not_absolute},
      {"C:\\Windows\\corvell-test", not_absolute, is_protected},
  };
  const bool on_windows = platform::home_layout() == platform::HomeLayout::windows;
  for (const auto& c : cases) {
    const auto id = add_item(c.original, "payload");
    EXPECT_EQ(restore({id}).items,
              (std::vector<OperationOutcome>{
                  {c.original, false, on_windows ? c.on_windows : c.on_linux}}))
        << c.original;
    EXPECT_EQ(read_text(quarantine() / id / "content"), "payload") << c.original;
  }
  EXPECT_EQ(listed().size(), std::size(cases));
}

TEST_F(HostileCasesTest, ARecordedPathWithATrailingSeparatorRestoresToItsName) {
  const auto id = add_item(home() / "proj" / "cache", "payload");
  const auto recorded = (home() / "proj" / "cache").string() + "/";
  auto entry = *read_entry(quarantine() / id / "manifest.json");
  entry.originalPath = recorded;
  ASSERT_TRUE(write_entry(quarantine() / id / "manifest.json", entry));

  EXPECT_EQ(restore({id}).items,
            (std::vector<OperationOutcome>{{recorded, true, "已恢复到原位置"}}));
  EXPECT_EQ(read_text(home() / "proj" / "cache"), "payload");
}

// Names that differ only in case are two entries on Linux, one on Windows: there the second
// project is the first one again, moved once.
TEST_F(HostileCasesTest, PathsThatDifferOnlyInCase) {
  const auto upper = project(home() / "Proj", "upper");
  const auto lower = project(home() / "proj", "lower");
  const auto report = move({upper.string(), lower.string()});
  std::set<std::string> markers;
  for (const auto& entry : listed()) {
    markers.insert(read_text(quarantine() / entry.id / "content" / "marker.txt"));
  }
  if (platform::names_differ_by_case()) {
    EXPECT_EQ(report.succeeded, 2U);
    EXPECT_EQ(markers, (std::set<std::string>{"upper", "lower"}));
  } else {
    EXPECT_EQ(report.succeeded, 1U);
    EXPECT_EQ(report.items[1],
              (OperationOutcome{lower.string(), false, "该路径在本次请求中重复出现，已跳过"}));
    EXPECT_EQ(markers, (std::set<std::string>{"lower"}));  // written into the same folder
  }
}

}  // namespace
}  // namespace corvell
