// A scan through corvell-headless, as the page would see it: events, then the answer.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/json.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using testing::lines_of;
using testing::run_child;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

TEST(ScanHeadless, ReportsFindingsWarningsAndEventsInOrder) {
  TempDir dir;
  // Reported paths are compared as text, so the base is resolved first in case the temporary
  // folder is reached through a link.
  const fs::path base = fs::canonical(dir.path());
  const fs::path docs = base / "Documents";
  write_text(docs / "web" / "package.json", "{}");
  write_text(docs / "web" / "node_modules" / "x.js", "1234567");
  write_text(docs / "web" / "dist" / "app.js", "12345678901");
  write_text(docs / "py" / "pyproject.toml", "");
  write_text(docs / "py" / "src" / "__pycache__" / "m.pyc", "123");

  Json request = {{"id", 7},
                  {"command", "scan_artifacts"},
                  {"args", {{"request", {{"paths", {docs.string(), (base / "gone").string()}}}}}}};
  testing::ScopedEnv env;
  // Set before the child starts, so that its data folder, like the TEMP passed below, lies inside
  // this test's own folder.
  env.set_app_folder(testing::AppFolder::local, base / "data");
  const auto result = run_child(CORVELL_HEADLESS_PATH, {}, request.dump() + "\n",
                                {{"TEMP", (base / "temp").string()}});
  ASSERT_EQ(result.exit_code, 0) << result.err;

  std::vector<std::string> stages;
  Json answer;
  for (const auto& line : lines_of(result.out)) {
    // Each output line must be a JSON message of its own, so a stray print from the program fails
    // the test here.
    auto message = json::parse_strict(line);
    ASSERT_TRUE(message) << line;
    if (message->contains("event")) {
      EXPECT_EQ((*message)["event"], "scan-progress");
      stages.push_back((*message)["payload"]["stage"].get<std::string>() + " " +
                       std::to_string((*message)["payload"]["percent"].get<int>()));
    } else {
      answer = *message;
    }
  }
  // The list is exact, so one event too many fails as well. With a single usable root, scanning
  // runs from 4 to 96 percent, which leaves 98 for the summing up and 100 for the end.
  EXPECT_EQ(stages, (std::vector<std::string>{"准备扫描 3", "正在扫描 4", "正在扫描 4",
                                              "正在扫描 96", "正在汇总结果 98", "扫描完成 100"}));
  // If no answer line came, answer is still null and the test ends here, before the report is
  // read.
  ASSERT_EQ(answer["id"], 7);
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  const Json& report = answer["result"];
  std::vector<std::string> found;
  for (const auto& artifact : report["artifacts"]) found.push_back(artifact["path"]);
  // dist comes last although its 11 bytes exceed the 7 of node_modules and the 3 of __pycache__,
  // because selection and risk are compared before size.
  EXPECT_EQ(found, (std::vector<std::string>{(docs / "web" / "node_modules").string(),
                                             (docs / "py" / "src" / "__pycache__").string(),
                                             (docs / "web" / "dist").string()}));
  EXPECT_EQ(report["totalSizeBytes"], 21);
  // Two paths were asked for, but the one that does not exist is not counted; it only gives the
  // warning checked below.
  EXPECT_EQ(report["rootsScanned"], 1);
  // Documents, web, package.json, node_modules, dist, py, pyproject.toml, src, __pycache__, and
  // the one file read to measure each of the three findings
  EXPECT_EQ(report["scannedEntries"], 12);
  EXPECT_EQ(report["warnings"], Json::array({"目录不存在或无法访问：" + (base / "gone").string()}));
}

}  // namespace
}  // namespace corvell
