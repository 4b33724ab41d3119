// Records that another process or a broken disk planted in place of a manifest.json: a pipe, a
// device, a sparse file of gigabytes and a link. Listing, the snapshot, restore and purge answer at
// once, read no more than a record may hold, and never follow the link.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "host/quarantine_commands.h"
#include "host/system_commands.h"
#include "quarantine_fixture.h"
#include "restore_purge_fixture.h"
#include "system/system_snapshot.h"

namespace corvell {
namespace {

using testing::read_text;
using testing::RestorePurgeTest;
using testing::write_text;
namespace fs = std::filesystem;

TEST_F(RestorePurgeTest, PlantedRecordsAreRefusedAtOnceAndNeverFollowed) {
  const auto kept = add_item(home() / "kept.log", "kept");
  const auto valid_record = read_text(quarantine() / kept / "manifest.json");
  write_text(home() / "elsewhere.json", valid_record);

  struct Planted {
    const char* what;
    void (*plant)(const fs::path& record, const fs::path& elsewhere);
    const char* restore_error;
  };
  const Planted cases[] = {
      {"a pipe", [](const fs::path& record, const fs::path&) { ::mkfifo(record.c_str(), 0666); },
       "无法读取隔离记录：not a regular file (a folder, pipe, socket or device)"},
      {"a sparse file of 4 GiB",
       [](const fs::path& record, const fs::path&) {
         write_text(record, "");
         fs::resize_file(record, 4ULL << 30);
       },
       "无法读取隔离记录：larger than 1048576 bytes"},
      {"a link to a valid record",
       [](const fs::path& record, const fs::path& elsewhere) {
         fs::create_symlink(elsewhere, record);
       },
       "无法读取隔离记录：Too many levels of symbolic links (os error 40)"},
      {"a link to a device",
       [](const fs::path& record, const fs::path&) { fs::create_symlink("/dev/zero", record); },
       "无法读取隔离记录：Too many levels of symbolic links (os error 40)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto id = add_item(home() / "planted.log", "planted");
    const auto record = quarantine() / id / "manifest.json";
    fs::remove(record);
    c.plant(record, home() / "elsewhere.json");

    auto listed = list_quarantine(host_.host());
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1U);
    EXPECT_EQ((*listed)[0].id, kept);
    auto snapshot = get_system_snapshot(host_.host());
    ASSERT_TRUE(snapshot) << snapshot.error();
    EXPECT_EQ(snapshot->quarantineBytes, 4U);

    EXPECT_EQ(restore({id}).items, (std::vector<OperationOutcome>{{id, false, c.restore_error}}));
    EXPECT_EQ(read_text(quarantine() / id / "content"), "planted");
    // A purge deletes the item all the same, the planted entry as itself.
    EXPECT_EQ(purge({id}).items, (std::vector<OperationOutcome>{{id, true, "已永久删除"}}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(quarantine() / id)));
  }
  EXPECT_EQ(read_text(home() / "elsewhere.json"), valid_record);
}

// A link in place of an item folder, to a folder that looks like an item (a valid record with or
// without a payload), never lists and leads no clean-up into that folder.
TEST_F(RestorePurgeTest, ALinkInPlaceOfAnItemFolderNeverLists) {
  const auto kept = add_item(home() / "kept.log", "kept");
  fs::create_directories(home());
  for (const bool with_payload : {true, false}) {
    SCOPED_TRACE(with_payload ? "with a payload" : "without a payload");
    const auto id = add_item(home() / "moved.log", "moved");
    const auto lookalike = home() / (with_payload ? "lookalike-full" : "lookalike-empty");
    fs::rename(quarantine() / id, lookalike);
    if (!with_payload) fs::remove(lookalike / "content");
    fs::create_directory_symlink(lookalike, quarantine() / id);

    auto listed = list_quarantine(host_.host());
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1U);
    EXPECT_EQ((*listed)[0].id, kept);
    delete_leftovers(quarantine());
    EXPECT_TRUE(fs::is_regular_file(lookalike / "manifest.json"));
    EXPECT_EQ(fs::exists(lookalike / "content"), with_payload);
    EXPECT_TRUE(fs::is_symlink(quarantine() / id));
  }
}

// A link in place of the quarantine folder leads into the user's own folders: no clean-up ever
// removes anything there, not even an empty folder or one that looks like a record's.
TEST_F(RestorePurgeTest, NoCleanUpFollowsALinkInPlaceOfTheQuarantine) {
  const auto documents = home() / "Documents";
  fs::create_directories(documents / "empty-folder");
  write_text(documents / "looks-like-an-item" / "manifest.json", "{}");
  fs::create_directories(quarantine().parent_path());
  fs::create_directory_symlink(documents, quarantine());

  ASSERT_TRUE(list_quarantine(host_.host()));
  EXPECT_TRUE(purge({}).items.empty());
  delete_leftovers(quarantine());
  EXPECT_TRUE(fs::is_directory(documents / "empty-folder"));
  EXPECT_EQ(read_text(documents / "looks-like-an-item" / "manifest.json"), "{}");
}

}  // namespace
}  // namespace corvell
