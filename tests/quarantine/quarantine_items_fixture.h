#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/quarantine_commands.h"
#include "quarantine/quarantine_items.h"
#include "quarantine_fixture.h"
#include "system/fixtures.h"

namespace corvell::testing {

// The outcome message of a refused move, with its reason after the fixed text.
inline std::string refused(const std::string& reason) {
  return "后端安全校验未通过，已拒绝移动：" + reason;
}
inline constexpr char kRepeated[] = "该路径在本次请求中重复出现，已跳过";

// A quarantine, a home for projects and a user temporary folder.
class QuarantineItemsTest : public QuarantineFixture {
 protected:
  void SetUp() override {
    QuarantineFixture::SetUp();
    env_.set("TEMP", temp().string());
  }

  std::filesystem::path temp() const { return dir_ / "user-temp"; }

  // A project with its dependencies folder; returns the folder.
  std::filesystem::path project_dependencies(const std::filesystem::path& project) {
    write_text(project / "package.json", "{}");
    write_text(project / "node_modules" / "pkg" / "index.js", "module.exports = 1;\n");
    return project / "node_modules";
  }

  // A file the temporary rule recognises: directly in the user's temp folder, 8 days old.
  std::filesystem::path old_temp_file(const std::string& name, const std::string& bytes) {
    aged_file(temp() / name, bytes, days(8));
    return temp() / name;
  }

  OperationReport move(const std::vector<std::string>& paths) {
    auto report = quarantine_items(host_.host(), QuarantineRequest{paths});
    EXPECT_TRUE(report) << report.error();
    return report.value_or(OperationReport{});
  }

  // Entries of the quarantine folder other than its own lock file.
  std::size_t item_folders() {
    if (!std::filesystem::exists(quarantine())) return 0;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(quarantine())) {
      if (entry.path().filename() != ".lock") ++count;
    }
    return count;
  }
};

}  // namespace corvell::testing
