#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/quarantine_commands.h"
#include "quarantine/purge_items.h"
#include "quarantine/quarantine_items.h"
#include "quarantine/restore_items.h"
#include "quarantine_fixture.h"

namespace corvell::testing {

// Moves, restores and purges through the real quarantine of QuarantineFixture, with the means
// to plant links.
class HostileCasesTest : public QuarantineFixture {
 protected:
  // A project whose dependencies folder holds `marker`; returns the folder.
  static std::filesystem::path project(const std::filesystem::path& root,
                                       const std::string& marker) {
    write_text(root / "package.json", "{}");
    write_text(root / "node_modules" / "marker.txt", marker);
    return root / "node_modules";
  }

  OperationReport move(const std::vector<std::string>& paths) {
    auto report = quarantine_items(host_.host(), QuarantineRequest{paths});
    EXPECT_TRUE(report) << report.error();
    return report.value_or(OperationReport{});
  }
  OperationReport restore(const std::vector<std::string>& ids) {
    auto report = restore_items(host_.host(), IdsRequest{ids});
    EXPECT_TRUE(report) << report.error();
    return report.value_or(OperationReport{});
  }
  OperationReport purge(const std::vector<std::string>& ids) {
    auto report = purge_items(host_.host(), IdsRequest{ids});
    EXPECT_TRUE(report) << report.error();
    return report.value_or(OperationReport{});
  }
  std::vector<QuarantineEntry> listed() { return list_quarantine(host_.host()).value(); }

  // Replaces `folder` by a link to `target` (the folder itself waits at `stash`).
  static void plant_link(const std::filesystem::path& folder, const std::filesystem::path& target,
                         const std::filesystem::path& stash) {
    std::filesystem::rename(folder, stash);
    std::filesystem::create_directory_symlink(target, folder);
  }
};

}  // namespace corvell::testing
