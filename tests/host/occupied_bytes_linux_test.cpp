// The space figures of one clean-up agree with `du`: a sparse file, hard links inside one finding
// and tiny files are scanned, moved, listed and purged through the headless runner, and every
// occupied-bytes figure on the way equals what `du` counts for the same items.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/json.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "system/fixtures.h"

namespace corvell {
namespace {

using testing::aged_file;
using testing::days;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

// Bytes `du` counts as occupied by the given paths together (each hard-linked file once).
std::uint64_t du(const std::vector<fs::path>& paths) {
  std::vector<std::string> args{"-s", "-c", "-B1", "--"};
  for (const auto& path : paths) args.push_back(path.string());
  const auto child = testing::run_child("/usr/bin/du", args, "");
  EXPECT_EQ(child.exit_code, 0) << child.err;
  // The last line is the total: "<bytes>\ttotal".
  const auto end = child.out.find_last_of('\t');
  const auto start = child.out.find_last_of('\n', end) == std::string::npos
                         ? 0
                         : child.out.find_last_of('\n', end) + 1;
  return std::stoull(child.out.substr(start, end - start));
}

class OccupiedBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set_app_folder(testing::AppFolder::local, dir_ / "data")
        .set_app_folder(testing::AppFolder::roaming, dir_ / "config");
    home_ = fs::canonical(dir_.path()) / "home";
    // A sparse image: 64 MiB apparent, a few KiB written.
    aged_file(temp() / "disk.img", std::string(10000, 'x'), days(9));
    fs::resize_file(temp() / "disk.img", 64ULL << 20);
    testing::set_age(temp() / "disk.img", days(9));
    // A tiny file, far smaller than one block.
    aged_file(temp() / "tiny.tmp", "12345", days(9));
    // A project's dependencies: tiny files and one file with a second hard link beside it.
    const auto modules = home_ / "Documents" / "proj" / "node_modules";
    write_text(home_ / "Documents" / "proj" / "package.json", "{}");
    for (int i = 0; i < 12; ++i) {
      write_text(modules / "pkg" / ("f" + std::to_string(i) + ".js"), "x();");
    }
    write_text(modules / "big.bin", std::string(300000, 'b'));
    fs::create_hard_link(modules / "big.bin", modules / "pkg" / "big-link.bin");
  }

  fs::path temp() const { return home_ / "AppData" / "Local" / "Temp"; }

  Json call(const std::string& command, const Json& request = nullptr) {
    Json line{{"id", command}, {"command", command}};
    if (!request.is_null()) line["args"] = Json{{"request", request}};
    const auto child =
        testing::run_child(CORVELL_HEADLESS_PATH, {}, json::render_compact(line) + "\n",
                           {{"USERPROFILE", home_.string()},
                            {"LOCALAPPDATA", (home_ / "AppData" / "Local").string()},
                            {"APPDATA", (home_ / "AppData" / "Roaming").string()},
                            {"TEMP", temp().string()}});
    EXPECT_EQ(child.exit_code, 0) << child.err;
    Json answer;
    for (const auto& text : testing::lines_of(child.out)) {
      auto message = json::parse_strict(text);
      if (message && message->contains("id")) answer = *message;
    }
    EXPECT_EQ(answer["ok"], true) << child.out;
    return answer["result"];
  }

  // The folder of a quarantined item, wherever the local application folder puts the quarantine.
  fs::path item_folder(const std::string& id) const {
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path() / "data")) {
      if (entry.is_directory() && entry.path().filename() == id) return entry.path();
    }
    ADD_FAILURE() << "no folder for " << id;
    return {};
  }

  TempDir dir_;
  testing::ScopedEnv env_;
  fs::path home_;
};

TEST_F(OccupiedBytesTest, EveryFigureOfAScanMoveListAndPurgeEqualsDu) {
  const auto report =
      call("scan_artifacts", Json{{"paths", {(home_ / "Documents").string(), temp().string()}}});
  std::map<std::string, std::uint64_t> scanned;  // path → occupied bytes, measured by du first
  std::vector<std::string> paths;
  std::vector<fs::path> all;
  for (const auto& artifact : report["artifacts"]) {
    const std::string path = artifact["path"];
    scanned[path] = du({path});
    paths.push_back(path);
    all.emplace_back(path);
    EXPECT_EQ(artifact["allocatedBytes"], scanned[path]) << path;
  }
  ASSERT_EQ(paths.size(), 3U) << report.dump();
  const auto total = du(all);
  EXPECT_EQ(report["totalAllocatedBytes"], total);
  // The sparse image is far larger than what it occupies; the hard link counts once.
  EXPECT_GT(fs::file_size(temp() / "disk.img"), 1000 * scanned[(temp() / "disk.img").string()]);

  const auto moved = call("quarantine_items", Json{{"paths", paths}});
  EXPECT_EQ(moved["succeeded"], 3);
  EXPECT_EQ(moved["reclaimedAllocatedBytes"], total);
  EXPECT_EQ(moved["reclaimedBytes"], report["totalSizeBytes"]);

  std::vector<std::string> ids;
  std::vector<fs::path> contents;
  for (const auto& entry : call("list_quarantine")) {
    const std::string original = entry["originalPath"];
    EXPECT_EQ(entry["allocatedBytes"], scanned[original]) << original;
    const auto content = item_folder(entry["id"]) / "content";
    EXPECT_EQ(du({content}), scanned[original]) << original;
    ids.push_back(entry["id"]);
    contents.push_back(content);
  }
  ASSERT_EQ(ids.size(), 3U);
  EXPECT_EQ(du(contents), total);
  EXPECT_EQ(call("get_system_snapshot")["quarantineAllocatedBytes"], total);

  const auto purged = call("purge_items", Json{{"ids", ids}});
  EXPECT_EQ(purged["succeeded"], 3);
  EXPECT_EQ(purged["reclaimedAllocatedBytes"], total);
  EXPECT_EQ(call("get_system_snapshot")["quarantineAllocatedBytes"], 0);
}

}  // namespace
}  // namespace corvell
