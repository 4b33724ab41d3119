#include "system/system_snapshot.h"

#include <gtest/gtest.h>

#include "../quarantine/quarantine_fixture.h"
#include "platform/home_layout.h"
#include "system/platform_names.h"

namespace corvell {
namespace {

using platform::VolumeInfo;
using testing::write_text;

constexpr std::uint64_t kGiB = 1024ULL * 1024 * 1024;

struct DriveCase {
  std::optional<std::string> drive;
  std::vector<VolumeInfo> volumes;
  SystemSnapshot expected;
};

// Each platform's volumes as it names them: mount points on Linux, drive letters (compared
// without regard to case) on Windows.
std::vector<DriveCase> drive_cases() {
  if (platform::home_layout() == platform::HomeLayout::windows) {
    const std::vector<VolumeInfo> volumes{
        {"D:\\", 10, 4}, {"C:\\", 256 * kGiB, 100 * kGiB}, {"E:\\", 7, 1}};
    return {
        {"C:", volumes, {"C:\\", 256 * kGiB, 100 * kGiB, 0}},
        {"E:\\", volumes, {"E:\\", 7, 1, 0}},
        {"e:", volumes, {"E:\\", 7, 1, 0}},
        {"Z:", volumes, {"D:\\", 10, 4, 0}},  // a drive not listed: the first volume
        {std::nullopt, volumes, {"C:\\", 256 * kGiB, 100 * kGiB, 0}},  // unset: "C:"
        {"\xFF", volumes, {"C:\\", 256 * kGiB, 100 * kGiB, 0}},        // not text: "C:"
        {std::nullopt, {}, {"C:\\", 0, 0, 0}},                         // no volumes at all
        {"E:\\\\", {}, {"E:\\", 0, 0, 0}},
    };
  }
  const std::vector<VolumeInfo> volumes{
      {"/data", 10, 4}, {"/", 256 * kGiB, 100 * kGiB}, {"/home", 7, 1}};
  return {
      {"/", volumes, {"/", 256 * kGiB, 100 * kGiB, 0}},
      {"/home/", volumes, {"/home", 7, 1, 0}},
      {"/home", volumes, {"/home", 7, 1, 0}},
      {"/nowhere", volumes, {"/data", 10, 4, 0}},    // a drive not listed: the first volume
      {std::nullopt, volumes, {"/data", 10, 4, 0}},  // unset: "C:", not listed here
      {"\xFF", volumes, {"/data", 10, 4, 0}},        // not text: "C:"
      {std::nullopt, {}, {"C:/", 0, 0, 0}},          // no volumes at all
      {"/home//", {}, {"/home/", 0, 0, 0}},
  };
}

TEST(SystemDrive, ChoosesTheSystemDriveThenTheFirstVolumeThenNothing) {
  for (const auto& c : drive_cases()) {
    EXPECT_EQ(describe_system_drive(c.volumes, c.drive), c.expected) << c.drive.value_or("(unset)");
  }
}

TEST(PlatformNamesTest, NameTheDriveAndTheKeyStoreAsEachPlatformDoes) {
  using platform::HomeLayout;
  EXPECT_EQ(platform_names(HomeLayout::windows, "C:\\"),
            (PlatformNames{"C盘", "Windows 凭据管理器", "\\"}));
  EXPECT_EQ(platform_names(HomeLayout::windows, "d:\\").systemDriveLabel, "D盘");
  EXPECT_EQ(platform_names(HomeLayout::windows, "\\\\?\\Volume{x}\\").systemDriveLabel,
            "系统盘（\\\\?\\Volume{x}\\）");
  EXPECT_EQ(platform_names(HomeLayout::freedesktop, "/"),
            (PlatformNames{"系统盘（/）", "系统密钥环", "/"}));
}

TEST(SystemDrive, VolumesOfThisMachineHaveSaneSizes) {
  for (const auto& volume : platform::list_volumes()) {
    EXPECT_FALSE(volume.mount_point.empty());
    EXPECT_GT(volume.total_bytes, 0U) << volume.mount_point;
    EXPECT_LE(volume.available_bytes, volume.total_bytes) << volume.mount_point;
  }
}

class SnapshotCommandTest : public testing::QuarantineFixture {};

TEST_F(SnapshotCommandTest, SumsTheListedRecords) {
  auto empty = host_.call("get_system_snapshot");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ((*empty)["quarantineBytes"], 0);
  EXPECT_EQ((*empty).size(), 8U);
  EXPECT_EQ((*empty)["quarantineAllocatedBytes"], 0);
  EXPECT_EQ((*empty)["quarantineVolumes"], Json::array());
  EXPECT_EQ((*empty)["quarantineOfflineItems"], 0);
  // The names of this platform (each layout's names are checked above).
  EXPECT_EQ((*empty)["platform"], Json(platform_names(platform::home_layout(),
                                                      (*empty)["driveName"].get<std::string>())));

  add_item(home() / "a", "1");
  add_item(home() / "b", "22");
  add_item(home() / "c", "333");
  write_text(quarantine() / "orphan" / "content",
             std::string(1000, 'x'));  // no record: not counted
  auto snapshot = host_.call("get_system_snapshot", Json{{"unused", 1}});
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ((*snapshot)["quarantineBytes"], 6);
  // Records written by add_item carry no occupied bytes: their sizes stand in.
  EXPECT_EQ((*snapshot)["quarantineAllocatedBytes"], 6);
  // All on the home folder's volume, counted under its mount point or drive root.
  ASSERT_EQ((*snapshot)["quarantineVolumes"].size(), 1U);
  EXPECT_EQ((*snapshot)["quarantineVolumes"][0]["bytes"], 6);
  EXPECT_EQ((*snapshot)["quarantineVolumes"][0]["items"], 3);
  EXPECT_FALSE((*snapshot)["quarantineVolumes"][0]["volume"].get<std::string>().empty());
  EXPECT_GE((*snapshot)["totalBytes"].get<std::uint64_t>(),
            (*snapshot)["availableBytes"].get<std::uint64_t>());
}

TEST_F(SnapshotCommandTest, FailsWhenTheQuarantineCannotBeListed) {
  write_text(dir_ / "file", "x");
  env_.set_app_folder(testing::AppFolder::local, dir_ / "file");
  auto snapshot = host_.call("get_system_snapshot");
  ASSERT_FALSE(snapshot);
  EXPECT_TRUE(snapshot.error().starts_with("无法创建隔离区：")) << snapshot.error();
}

}  // namespace
}  // namespace corvell
