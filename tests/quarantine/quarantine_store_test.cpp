/*
 * Checks how quarantine records are written and read back, how the listing sorts and filters them,
 * and how an id becomes an item's paths. The fixture points the local app folder at a temporary
 * directory, so calls made through the test host work on item folders the tests lay out by hand.
 * An item is a folder holding a payload named content and a record named manifest.json, and the
 * listing needs both. One fixed record and its exact text serve as the reference for both the
 * stored file and the command's answer.
 */
#include "quarantine/quarantine_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "host/quarantine_commands.h"
#include "platform/directory_reader.h"
#include "platform/path_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace corvell {
namespace {

using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TestHost;
using testing::write_text;
namespace fs = std::filesystem;

// Must stay in step with kSampleManifest, value by value. The path holds backslashes and Chinese
// characters because the two are written differently: backslashes are doubled, the characters stay
// as they are. allocatedBytes is left unset.
QuarantineEntry sample_entry() {
  return QuarantineEntry{"0f8fad5b-d9cb-469f-a165-70867728950e",
                         "node_modules",
                         "C:\\Users\\张三\\项目\\node_modules",
                         "dependencies",
                         1048576,
                         321,
                         "2024-05-06T07:08:09.123+00:00"};
}

constexpr char kSampleManifest[] =
    "{\n"
    "  \"id\": \"0f8fad5b-d9cb-469f-a165-70867728950e\",\n"
    "  \"name\": \"node_modules\",\n"
    "  \"originalPath\": \"C:\\\\Users\\\\张三\\\\项目\\\\node_modules\",\n"
    "  \"category\": \"dependencies\",\n"
    "  \"sizeBytes\": 1048576,\n"
    "  \"itemCount\": 321,\n"
    "  \"quarantinedAt\": \"2024-05-06T07:08:09.123+00:00\"\n"
    "}";

std::string manifest_with(const std::string& members) {
  return "{" + members + "}";
}

// Kept without braces so that tests can put members before or after it. The corrupt-record test
// searches for the exact text of the sizeBytes member, so its spelling and spacing matter.
const std::string kAllMembers =
    R"("id": "i", "name": "n", "originalPath": "/p/n", "category": "build", )"
    R"("sizeBytes": 3, "itemCount": 1, "quarantinedAt": "2024-01-01T00:00:00+00:00")";

class QuarantineStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.set_app_folder(testing::AppFolder::local, data_.path()); }

  // Only names the path and creates nothing, which the first-listing test relies on.
  fs::path root() const { return data_ / "com.corvell.desktop" / "quarantine"; }

  // An item folder with a record whose time and id are given.
  void add_item(const std::string& folder, const std::string& stamp, std::string id = "") {
    auto entry = sample_entry();
    // An empty id gives the record its folder's name; passing one makes record and folder
    // disagree.
    entry.id = id.empty() ? folder : id;
    entry.quarantinedAt = stamp;
    fs::create_directories(root() / folder);
    write_text(root() / folder / "content", "payload");
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(write_entry(root() / folder / "manifest.json", entry));
  }

  std::vector<std::string> listed_ids() {
    auto list = list_quarantine(host_.host());
    // ASSERT_TRUE would not compile here, because it returns without a value.
    EXPECT_TRUE(list) << list.error();
    std::vector<std::string> ids;
    for (const auto& entry : *list) ids.push_back(entry.id);
    return ids;
  }

  TempDir data_;
  ScopedEnv env_;
  TestHost host_;
};

TEST_F(QuarantineStoreTest, ManifestBytesAreTheRecordFormat) {
  const auto path = data_ / "manifest.json";
  ASSERT_TRUE(write_entry(path, sample_entry()));
  EXPECT_EQ(read_text(path), kSampleManifest);
  EXPECT_EQ(read_entry(path), sample_entry());

  // Writing replaces what was there.
  write_text(path, std::string(4096, 'x'));
  // The 4096 bytes are longer than the record, so any old tail left behind would show in the
  // comparison.
  ASSERT_TRUE(write_entry(path, sample_entry()));
  EXPECT_EQ(read_text(path), kSampleManifest);

  // The occupied bytes follow the seven members; a record without them reads as before.
  auto measured = sample_entry();
  measured.allocatedBytes = 1064960;
  ASSERT_TRUE(write_entry(path, measured));
  std::string expected = kSampleManifest;
  // The text ends in a newline and a brace, so size minus 2 is the spot right after the last
  // value.
  expected.insert(expected.size() - 2, ",\n  \"allocatedBytes\": 1064960");
  EXPECT_EQ(read_text(path), expected);
  EXPECT_EQ(read_entry(path), measured);
  EXPECT_FALSE(sample_entry().allocatedBytes.has_value());
  // The seven required members are valid here, so the negative allocatedBytes alone makes the read
  // fail.
  write_text(path, std::string(R"({"allocatedBytes": -1, )") + kAllMembers + "}");
  EXPECT_FALSE(read_entry(path));
}

TEST_F(QuarantineStoreTest, ReadingAcceptsAnyOrderExtraMembersAndTrailingWhiteSpace) {
  const auto path = data_ / "m.json";
  // The size is 2^64 - 1, the largest a 64-bit count holds; passing it through a double would
  // round it. The id nested inside "extra" must not be taken for the record's own, and an empty
  // name is accepted.
  write_text(path,
             "\n{\"quarantinedAt\": \"t\", \"itemCount\": 0, \"sizeBytes\": 18446744073709551615,"
             " \"extra\": [1, {\"id\": 1}], \"category\": \"c\", \"originalPath\": \"o\","
             " \"name\": \"\", \"id\": \"x\"} \t\r\n");
  auto entry = read_entry(path);
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->sizeBytes, 18446744073709551615ULL);
  EXPECT_EQ(entry->id, "x");
}

TEST_F(QuarantineStoreTest, CorruptRecordsAreReportedAsCorrupt) {
  const auto with_size = [](const std::string& size) {
    auto members = kAllMembers;
    // 14 is the length of the member with its value 3, so with_size("-1") changes the number and
    // leaves the other members valid.
    members.replace(members.find("\"sizeBytes\": 3"), 14, "\"sizeBytes\": " + size);
    return manifest_with(members);
  };
  // Trailing text is refused although trailing white space is not, a repeated id is an error even
  // though both values are strings, and 18446744073709551616 is one more than the largest size
  // accepted above.
  std::vector<std::string> bad = {
      manifest_with(kAllMembers) + " x",
      "\xEF\xBB\xBF" + manifest_with(kAllMembers),
      manifest_with(kAllMembers + R"(, "id": "again")"),
      with_size("-1"),
      with_size("1.5"),
      with_size("18446744073709551616"),
      with_size("\"3\""),
      "[]",
      "",
  };
  // Each of the seven members is required.
  for (const char* member :
       {"id", "name", "originalPath", "category", "sizeBytes", "itemCount", "quarantinedAt"}) {
    // Parsed afresh for each name, so exactly one member is missing each time.
    auto value = json::parse_strict(manifest_with(kAllMembers));
    value->erase(member);
    bad.push_back(value->dump());
  }
  const auto path = data_ / "m.json";
  for (const auto& content : bad) {
    write_text(path, content);
    auto entry = read_entry(path);
    ASSERT_FALSE(entry) << content;
    EXPECT_TRUE(entry.error().starts_with("隔离记录已损坏：")) << entry.error();
  }
  // A file that is not there gets a different message from one that is corrupt.
  EXPECT_EQ(read_entry(data_ / "missing.json").error(),
            "无法读取隔离记录：" + testing::os_error_text(testing::OsCondition::no_such_entry));
}

TEST_F(QuarantineStoreTest, FirstListingCreatesTheFolderAndIsEmpty) {
  ASSERT_FALSE(fs::exists(root()));
  EXPECT_TRUE(listed_ids().empty());
  EXPECT_TRUE(fs::is_directory(root()));
}

TEST_F(QuarantineStoreTest, ListsReadableRecordsNewestFirstAndLeavesTheRestUntouched) {
  // Items a and b share a second and differ only by b's half second, so the fraction must count in
  // the order.
  add_item("a", "2024-05-06T08:15:42+00:00");
  add_item("b", "2024-05-06T08:15:42.500+00:00");
  add_item("c", "2023-12-31T23:59:59.999999999+00:00");
  // From here on come folders and files that must neither be listed nor make the whole listing
  // fail: no record, a stray file, a record cut short, and a folder where the record should be.
  fs::create_directories(root() / "no-manifest" / "content");
  write_text(root() / "stray.txt", "x");
  fs::create_directories(root() / "corrupt");
  write_text(root() / "corrupt" / "manifest.json", "{\"id\": ");
  fs::create_directories(root() / "manifest-is-folder" / "manifest.json");
  add_item("renamed-folder", "2020-01-01T00:00:00+00:00", "record-id");
  // Its time is the newest, so it would head the list if it were not dropped.
  add_item("payload-gone", "2025-01-01T00:00:00+00:00");
  fs::remove(root() / "payload-gone" / "content");

  // A record is listed under its folder's name, the id that addresses it.
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"b", "a", "c", "renamed-folder"}));
  EXPECT_TRUE(fs::exists(root() / "no-manifest" / "content"));
  EXPECT_TRUE(fs::exists(root() / "stray.txt"));
  EXPECT_TRUE(fs::exists(root() / "corrupt" / "manifest.json"));
  // A readable record whose payload is gone (a move or restore cut short) describes nothing:
  // the list finishes it off.
  EXPECT_FALSE(fs::exists(root() / "payload-gone"));
}

TEST_F(QuarantineStoreTest, EqualTimesKeepTheListingOrder) {
  for (const char* name : {"k1", "k2", "k3", "k4", "k5"})
    add_item(name, "2024-01-01T00:00:00+00:00");
  // The order in which a folder is read is up to the file system, so the expected order is read
  // from the folder itself; the sort by time must be stable to match it.
  std::vector<std::string> listing_order;
  auto reader = platform::DirectoryReader::open(root());
  while (auto next = reader->next())
    listing_order.push_back(platform::native_name_text((*next)->name));
  EXPECT_EQ(listed_ids(), listing_order);
}

TEST_F(QuarantineStoreTest, RootFailuresNameTheirCause) {
  write_text(data_ / "file", "x");
  // A regular file stands where the app folder should be, so no folder can be created beneath it.
  env_.set_app_folder(testing::AppFolder::local, data_ / "file");
  auto blocked = quarantine_root(host_.host());
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("无法创建隔离区：")) << blocked.error();
  EXPECT_TRUE(blocked.error().ends_with(")")) << blocked.error();
  EXPECT_EQ(list_quarantine(host_.host()).error(), blocked.error());
}

TEST(LocateItem, AcceptsUuidFormsAndRefusesAnythingElse) {
  const fs::path root = "/q";
  // Braces and capitals are reduced to the lower-case hyphenated form, which is also the folder's
  // name. A parent path in front of a valid id is refused, not stripped.
  auto located = locate_item(root, "{0F8FAD5B-D9CB-469F-A165-70867728950E}");
  ASSERT_TRUE(located);
  EXPECT_EQ(located->id, "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(located->folder, root / "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(located->manifest, located->folder / "manifest.json");
  EXPECT_EQ(located->content, located->folder / "content");
  for (const char* bad : {"abc", "..", "../0f8fad5b-d9cb-469f-a165-70867728950e", ""}) {
    EXPECT_EQ(locate_item(root, bad).error(), "隔离项 ID 无效") << bad;
  }
}

TEST(ListQuarantineCommand, AnswersTheListAsJson) {
  TempDir data;
  ScopedEnv env;
  env.set_app_folder(testing::AppFolder::local, data.path());
  const auto root = data / "com.corvell.desktop" / "quarantine";
  const auto item = root / sample_entry().id;
  fs::create_directories(item);
  // The payload may be empty but must exist, or the listing would drop the item. The answer still
  // gives the recorded 1048576 bytes, not the size on disk.
  write_text(item / "content", "");
  ASSERT_TRUE(write_entry(item / "manifest.json", sample_entry()));
  TestHost host;
  auto answer = host.call("list_quarantine", Json{{"ignored", true}});
  ASSERT_TRUE(answer) << answer.error();
  // The record as stored, then the volume that holds it.
  auto listed = (*answer)[0];
  ASSERT_TRUE(listed.contains("volume"));
  EXPECT_FALSE(listed["volume"].get<std::string>().empty());
  // Member order is part of the answer: volume comes last, and without it the rest must render
  // exactly like the stored record.
  EXPECT_EQ(std::prev(listed.end()).key(), "volume");
  listed.erase("volume");
  EXPECT_EQ(json::render_pretty(listed), kSampleManifest);
}

}  // namespace
}  // namespace corvell
