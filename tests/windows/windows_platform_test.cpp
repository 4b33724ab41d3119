// What only the Windows build has: extended paths, reserved and trailing-dot names, renames that
// never replace and never cross volumes, drives, Credential Manager and known folders. Run under
// Wine by scripts/test-windows.sh, which maps a second drive letter onto another file system
// (CORVELL_TEST_OTHER_VOLUME).

// clang-format off
#include <windows.h>
#include <wincred.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "common/secret_text.h"
#include "platform/directory_reader.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/known_folders.h"
#include "platform/os_error.h"
#include "platform/path_text.h"
#include "platform/secret_store.h"
#include "platform/volume_quarantine.h"
#include "platform/volumes.h"
#include "platform/windows/wide_text.h"
#include "quarantine/purge_items.h"
#include "quarantine/quarantine_items.h"
#include "quarantine/quarantine_store.h"
#include "quarantine/quarantine_volumes.h"
#include "quarantine/restore_items.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "system/artifact_rules.h"
#include "system/fixtures.h"
#include "system/scan_catalog.h"
#include "system/scan_engine.h"

namespace corvell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Writes a file through the platform layer (extended paths), creating its folders.
void put(const fs::path& path, const std::string& bytes) {
  ASSERT_TRUE(platform::create_directories(path.parent_path())) << path.string();
  ASSERT_TRUE(platform::write_file(path, bytes)) << path.string();
}

bool entry_exists(const fs::path& path) {
  return platform::link_metadata(path).has_value();
}

// The ids of the items in a quarantine folder.
std::vector<std::string> item_ids(const fs::path& quarantine) {
  std::vector<std::string> ids;
  auto reader = platform::DirectoryReader::open(quarantine);
  if (!reader) return ids;
  while (auto entry = reader->next()) {
    if (!*entry) break;
    const std::string name = platform::native_name_text((*entry)->name);
    if (!name.starts_with(".")) ids.push_back(name);
  }
  return ids;
}

// How a test sends a path: as the scan reports it, or in the extended "\\?\" form.
enum class Form { plain, extended };

std::string sent(const fs::path& path, Form form) {
  return (form == Form::extended ? "\\\\?\\" : "") + platform::path_text(path);
}

// A project whose node_modules holds `names`, scanned, quarantined, restored, quarantined again
// and purged: every step must succeed and leave the entries as they were. The scan and the move
// are sent the paths in `form`.
void round_trip(const fs::path& project, const fs::path& quarantine,
                const std::vector<std::wstring>& names, Form form = Form::plain) {
  ASSERT_TRUE(platform::create_directories(quarantine));
  put(project / "package.json", "{}");
  const fs::path node_modules = project / "node_modules";
  std::uint64_t bytes = 0;
  for (const auto& name : names) {
    const std::string content(100 + bytes, 'x');
    put(node_modules / name / L"index.js", content);
    bytes += content.size();
  }

  const auto report = run_scan({sent(project, form)}, quarantine, nullptr);
  ASSERT_EQ(report.artifacts.size(), 1U) << project.string();
  EXPECT_EQ(report.artifacts[0].path, platform::path_text(node_modules));
  EXPECT_EQ(report.artifacts[0].sizeBytes, bytes);
  EXPECT_GT(report.artifacts[0].allocatedBytes, 0U);
  EXPECT_TRUE(report.warnings.empty());

  const QuarantineRequest request{{sent(node_modules, form)}};
  auto moved = quarantine_items_in(quarantine, request);
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->succeeded, 1U) << moved->items.at(0).message;
  EXPECT_FALSE(entry_exists(node_modules));
  const auto ids = item_ids(quarantine);
  ASSERT_EQ(ids.size(), 1U);

  auto restored = restore_items_in(quarantine, IdsRequest{ids});
  ASSERT_TRUE(restored);
  ASSERT_EQ(restored->succeeded, 1U) << restored->items.at(0).message;
  for (const auto& name : names) EXPECT_TRUE(entry_exists(node_modules / name / L"index.js"));

  moved = quarantine_items_in(quarantine, request);
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->succeeded, 1U);
  auto purged = purge_items_in(quarantine, IdsRequest{item_ids(quarantine)});
  ASSERT_TRUE(purged);
  EXPECT_EQ(purged->succeeded, 1U);
  EXPECT_EQ(purged->reclaimedBytes, bytes);
  EXPECT_TRUE(item_ids(quarantine).empty());
  EXPECT_TRUE(entry_exists(project / "package.json"));
}

TEST(WindowsPaths, LongerThan260CharactersGoThroughScanMoveRestoreAndPurge) {
  TempDir dir;
  fs::path project = dir.path();
  for (int level = 0; level < 6; ++level) project /= std::wstring(50, L'a' + level);
  ASSERT_GT(project.native().size(), 300U);
  round_trip(project, dir / "quarantine", {L"pkg"});
}

TEST(WindowsPaths, ReservedAndTrailingDotNamesAreHandledAsTheyAre) {
  // Reachable only through the extended form: device names, trailing dots and spaces.
  TempDir dir;
  round_trip(dir / "project", dir / "quarantine",
             {L"CON", L"aux.js", L"trailing.", L"trailing ", L"名前"});
}

// A file another program holds open without allowing its deletion stops a purge: the item goes
// back into the list under its id, counting what is left, and a purge once the file is closed
// finishes it. Nothing stays hidden out of the list.
TEST(WindowsPurge, AFileHeldOpenKeepsItsItemListedUntilItIsClosed) {
  TempDir dir;
  const fs::path quarantine = dir / "quarantine";
  ASSERT_TRUE(platform::create_directories(quarantine));
  const fs::path project = dir / "project";
  put(project / "package.json", "{}");
  put(project / "node_modules" / "a" / "held.js", std::string(100, 'h'));
  put(project / "node_modules" / "z" / "free.js", std::string(50, 'f'));
  auto moved = quarantine_items_in(
      quarantine, QuarantineRequest{{platform::path_text(project / "node_modules")}});
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->succeeded, 1U);
  const auto ids = item_ids(quarantine);
  ASSERT_EQ(ids.size(), 1U);
  const auto held_path = quarantine / ids[0] / "content" / "a" / "held.js";
  HANDLE held = ::CreateFileW(held_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto purged = purge_items_in(quarantine, IdsRequest{ids});
  ::CloseHandle(held);
  ASSERT_TRUE(purged);
  ASSERT_EQ(purged->items.size(), 1U);
  const auto& message = purged->items[0].message;
  EXPECT_FALSE(purged->items[0].success);
  // Where the system refuses even to rename the folder, nothing was deleted yet.
  EXPECT_TRUE(message.starts_with("永久删除未完成：") || message.starts_with("永久删除失败："))
      << message;
  EXPECT_EQ(item_ids(quarantine), ids);
  auto entry = read_entry(quarantine / ids[0] / "manifest.json");
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_GE(entry->sizeBytes, 100U);
  EXPECT_LE(entry->sizeBytes, 150U);

  purged = purge_items_in(quarantine, IdsRequest{ids});
  ASSERT_TRUE(purged);
  EXPECT_EQ(purged->succeeded, 1U) << purged->items[0].message;
  EXPECT_TRUE(item_ids(quarantine).empty());
}

// A folder link inside an item (npm links workspace packages into node_modules) is removed as a
// link and never followed: what it points to stays. Where the system cannot remove the link
// itself (Wine cannot remove a folder link through any Windows call), the purge does not finish
// and the item is listed again with the reason. The link is planted by scripts/test-windows.sh
// (CORVELL_TEST_LINK_FIXTURE), as only the host can make one.
TEST(WindowsPurge, AFolderLinkInsideAnItemIsNeverFollowed) {
  const auto fixture = platform::environment_variable("CORVELL_TEST_LINK_FIXTURE");
  if (!fixture) GTEST_SKIP() << "CORVELL_TEST_LINK_FIXTURE not set: no planted folder link";
  const fs::path root = platform::path_from_text(*fixture);
  const fs::path quarantine = root / "quarantine";
  ASSERT_TRUE(platform::create_directories(quarantine));
  const auto node_modules = root / "proj" / "node_modules";
  auto moved =
      quarantine_items_in(quarantine, QuarantineRequest{{platform::path_text(node_modules)}});
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->succeeded, 1U) << moved->items.at(0).message;
  const auto ids = item_ids(quarantine);
  ASSERT_EQ(ids.size(), 1U);

  auto purged = purge_items_in(quarantine, IdsRequest{ids});
  ASSERT_TRUE(purged);
  ASSERT_EQ(purged->items.size(), 1U);
  EXPECT_TRUE(entry_exists(root / "outside" / "keep.js"));
  EXPECT_TRUE(entry_exists(root / "outside" / "inner" / "deep.js"));
  if (purged->succeeded == 1U) {
    EXPECT_TRUE(item_ids(quarantine).empty());
  } else {
    EXPECT_TRUE(purged->items[0].message.starts_with("永久删除未完成："))
        << purged->items[0].message;
    EXPECT_EQ(item_ids(quarantine), ids);
  }
}

TEST(WindowsPaths, FoldersEndingInADotOrASpaceAboveAFindingAreKeptAsListed) {
  // What the scan offers below "proj." or "space ", the move accepts, in either form.
  TempDir dir;
  for (const auto form : {Form::plain, Form::extended}) {
    SCOPED_TRACE(form == Form::extended ? "extended" : "plain");
    const fs::path place = dir / (form == Form::extended ? L"x" : L"p");
    round_trip(place / L"proj." / L"space " / L"app", dir / "quarantine", {L"pkg"}, form);
    // std::filesystem cannot walk such names (the temporary folder's clean-up would loop).
    EXPECT_TRUE(platform::remove_tree(place));
  }
}

TEST(WindowsPaths, AFindingMovesInThePlainAndInTheExtendedFormAlike) {
  // What the scan offers, the move accepts, whichever form the page sends.
  TempDir dir;
  for (const auto form : {Form::plain, Form::extended}) {
    SCOPED_TRACE(form == Form::extended ? "extended" : "plain");
    const fs::path place = dir / (form == Form::extended ? L"x" : L"p");
    round_trip(place / L"app", dir / "quarantine", {L"pkg"}, form);
  }
}

TEST(WindowsPaths, AMoveAskedInAnotherLetterCaseRecordsTheNamesAsOnDisk) {
  TempDir dir;
  const fs::path quarantine = dir / "quarantine";
  ASSERT_TRUE(platform::create_directories(quarantine));
  put(dir / "Web" / "package.json", "{}");
  put(dir / "Web" / ".next" / "cache" / "a.js", "built");
  const auto asked = platform::path_text(dir / "WEB" / ".NEXT");

  auto moved = quarantine_items_in(quarantine, QuarantineRequest{{asked}});
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->succeeded, 1U) << moved->items.at(0).message;
  EXPECT_EQ(moved->items.at(0).target, asked);  // the page finds its finding by what it sent
  const auto ids = item_ids(quarantine);
  ASSERT_EQ(ids.size(), 1U);
  const auto entry = read_entry(quarantine / ids[0] / "manifest.json");
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->originalPath, platform::path_text(dir / "Web" / ".next"));
  EXPECT_EQ(entry->name, ".next");

  // Restored under the name it had, also when its folder has to be made again.
  ASSERT_TRUE(platform::remove_tree(dir / "Web"));
  auto restored = restore_items_in(quarantine, IdsRequest{ids});
  ASSERT_TRUE(restored);
  ASSERT_EQ(restored->succeeded, 1U) << restored->items.at(0).message;
  auto listed = [](const fs::path& folder) {
    std::vector<std::string> names;
    auto reader = platform::DirectoryReader::open(folder);
    while (reader) {
      auto listed_entry = reader->next();
      if (!listed_entry || !*listed_entry) break;
      names.push_back(platform::native_name_text((*listed_entry)->name));
    }
    return names;
  };
  EXPECT_EQ(listed(dir / "Web"), std::vector<std::string>{".next"});
  EXPECT_EQ(*platform::read_file(dir / "Web" / ".next" / "cache" / "a.js", 100), "built");
}

TEST(WindowsRename, NeverReplacesAnExistingTarget) {
  TempDir dir;
  put(dir / "from.txt", "moving");
  put(dir / "file-target", "kept");
  put(dir / "folder-target" / "inside", "kept");
  for (const char* target : {"file-target", "folder-target"}) {
    SCOPED_TRACE(target);
    auto renamed = platform::rename_no_replace(dir / "from.txt", dir / target);
    ASSERT_FALSE(renamed);
    EXPECT_EQ(platform::error_kind(renamed.error()), platform::ErrorKind::already_exists);
  }
  EXPECT_EQ(*platform::read_file(dir / "from.txt", 100), "moving");
  EXPECT_EQ(*platform::read_file(dir / "file-target", 100), "kept");
  EXPECT_EQ(*platform::read_file(dir / "folder-target" / "inside", 100), "kept");
}

TEST(WindowsRename, AnotherVolumeIsRefusedWithTheClearText) {
  const auto other = platform::environment_variable("CORVELL_TEST_OTHER_VOLUME");
  if (!other) GTEST_SKIP() << "no second volume given (CORVELL_TEST_OTHER_VOLUME)";
  TempDir dir;
  const fs::path elsewhere = platform::path_from_text(*other) / "corvell-other-volume";
  put(elsewhere / "project" / "package.json", "{}");
  put(elsewhere / "project" / "node_modules" / "pkg" / "index.js", "module");

  auto renamed =
      platform::rename_no_replace(elsewhere / "project" / "package.json", dir / "package.json");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(platform::error_kind(renamed.error()), platform::ErrorKind::cross_device);

  const auto node_modules = platform::path_text(elsewhere / "project" / "node_modules");
  ASSERT_TRUE(platform::create_directories(dir / "quarantine"));
  auto moved = quarantine_items_in(dir / "quarantine", QuarantineRequest{{node_modules}});
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->failed, 1U);
  EXPECT_EQ(moved->items.at(0).message, "隔离目录与该路径不在同一磁盘上，无法移动");
  EXPECT_TRUE(entry_exists(elsewhere / "project" / "node_modules" / "pkg" / "index.js"));
  EXPECT_TRUE(platform::remove_tree(elsewhere));
}

// The owner and the access list of a folder, as SDDL text.
std::wstring security_text(const fs::path& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return L"(unreadable)";
  }
  wchar_t* text = nullptr;
  std::wstring result = L"(unconvertible)";
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
          &text, nullptr)) {
    result = text;
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return result;
}

TEST(WindowsVolumeQuarantine, ADriveKeepsItsOwnQuarantineForTheUserAlone) {
  const auto other = platform::environment_variable("CORVELL_TEST_OTHER_VOLUME");
  if (!other) GTEST_SKIP() << "no second volume given (CORVELL_TEST_OTHER_VOLUME)";
  TempDir dir;
  const fs::path drive = platform::path_from_text(*other);
  const fs::path project = drive / "corvell-volume-quarantine" / "project";
  put(project / "package.json", "{}");
  put(project / "node_modules" / "pkg" / "index.js", "module");
  const auto payload = project / "node_modules" / "pkg" / "index.js";
  const auto before = platform::link_metadata(payload);
  ASSERT_TRUE(before);

  const QuarantinePlaces places{dir / "quarantine", dir / "quarantine-volumes"};
  ASSERT_TRUE(platform::create_directories(places.home));
  auto moved = quarantine_items_in(
      places, QuarantineRequest{{platform::path_text(project / "node_modules")}});
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->succeeded, 1U) << moved->items.at(0).message;
  EXPECT_TRUE(item_ids(places.home).empty());

  // X:\.corvell-quarantine (hidden) holds the user's folder, which the user alone may enter.
  const auto shared = drive / ".corvell-quarantine";
  EXPECT_NE(::GetFileAttributesW(shared.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0U);
  auto folder = platform::volume_quarantine_path(drive);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->parent_path(), shared);
  const auto sid = folder->filename().wstring();
  EXPECT_TRUE(sid.starts_with(L"S-1-")) << folder->string();
  // Read back: the user owns it and every access entry names the user or the system (where the
  // file system keeps no descriptor, Wine derives it from the folder's mode, which the descriptor
  // set, and always lets the local system in).
  const auto security = security_text(*folder);
  const auto shown = platform::path_text(fs::path(security));
  EXPECT_TRUE(security.starts_with(L"O:" + sid + L"D:")) << shown;
  std::size_t aces = 0;
  for (auto at = security.find(L";;;"); at != std::wstring::npos;
       at = security.find(L";;;", at + 3)) {
    ++aces;
    const auto trustee = security.substr(at + 3, security.find(L')', at) - at - 3);
    EXPECT_TRUE(trustee == sid || trustee == L"SY" || trustee == L"BA") << shown;
  }
  EXPECT_GE(aces, 1U) << shown;

  auto listing = list_quarantine_places(places);
  ASSERT_TRUE(listing) << listing.error();
  ASSERT_EQ(listing->entries.size(), 1U);
  const auto& entry = listing->entries[0];
  EXPECT_EQ(entry.volume, platform::path_text(drive));
  const auto content = *folder / entry.id / "content" / "pkg" / "index.js";
  const auto after = platform::link_metadata(content);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->volume, before->volume);
  EXPECT_EQ(after->file_index, before->file_index);  // renamed, never copied

  std::vector<fs::path> folders;
  for (const auto& place : mounted_quarantine(places).folders) folders.push_back(place.folder);
  ASSERT_EQ(folders.size(), 2U);
  auto restored = restore_items_in(folders, IdsRequest{{entry.id}});
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->succeeded, 1U) << restored->items.at(0).message;
  EXPECT_EQ(platform::link_metadata(payload)->file_index, before->file_index);

  moved = quarantine_items_in(places,
                              QuarantineRequest{{platform::path_text(project / "node_modules")}});
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->succeeded, 1U) << moved->items.at(0).message;
  listing = list_quarantine_places(places);
  ASSERT_TRUE(listing && listing->entries.size() == 1U);
  auto purged = purge_items_in(folders, IdsRequest{{listing->entries[0].id}});
  ASSERT_TRUE(purged);
  EXPECT_EQ(purged->succeeded, 1U) << purged->items.at(0).message;
  EXPECT_FALSE(entry_exists(project / "node_modules"));
  EXPECT_TRUE(list_quarantine_places(places)->entries.empty());
  EXPECT_TRUE(platform::remove_tree(drive / "corvell-volume-quarantine"));
}

TEST(WindowsVolumeQuarantine, AUserFolderOthersMayEnterIsRefused) {
  const auto other = platform::environment_variable("CORVELL_TEST_OTHER_VOLUME");
  if (!other) GTEST_SKIP() << "no second volume given (CORVELL_TEST_OTHER_VOLUME)";
  TempDir dir;
  const fs::path drive = platform::path_from_text(*other);
  auto folder = platform::volume_quarantine_path(drive);
  ASSERT_TRUE(folder);
  ASSERT_TRUE(platform::remove_tree(folder->parent_path()) || !entry_exists(*folder));
  ASSERT_TRUE(platform::create_directories(folder->parent_path()));
  // Planted beforehand: the user's folder with everyone let in.
  PSECURITY_DESCRIPTOR open_to_all = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:P(A;OICI;FA;;;WD)", SDDL_REVISION_1, &open_to_all, nullptr));
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), open_to_all, FALSE};
  ASSERT_TRUE(::CreateDirectoryW(folder->c_str(), &security));
  ::LocalFree(open_to_all);
  const fs::path project = drive / "corvell-open-quarantine" / "project";
  put(project / "package.json", "{}");
  put(project / "node_modules" / "pkg" / "index.js", "module");

  const QuarantinePlaces places{dir / "quarantine", dir / "quarantine-volumes"};
  ASSERT_TRUE(platform::create_directories(places.home));
  auto moved = quarantine_items_in(
      places, QuarantineRequest{{platform::path_text(project / "node_modules")}});
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->failed, 1U);
  EXPECT_NE(moved->items.at(0).message.find("他人可以访问"), std::string::npos)
      << moved->items.at(0).message;
  EXPECT_TRUE(entry_exists(project / "node_modules" / "pkg" / "index.js"));
  EXPECT_TRUE(platform::remove_tree(folder->parent_path()));
  EXPECT_TRUE(platform::remove_tree(drive / "corvell-open-quarantine"));
}

// Projects are looked for on the drives, but never through the drive that shows the whole host
// file system under Wine (its Z:).
TEST(WindowsVolumes, ProjectVolumesAreTheDrivesButTheHostsRoot) {
  std::vector<std::string> tops;
  for (const auto& top : platform::project_volumes()) tops.push_back(platform::path_text(top));
  EXPECT_NE(std::find(tops.begin(), tops.end(), "C:\\"), tops.end());
  if (platform::environment_variable("CORVELL_TEST_OTHER_VOLUME")) {
    EXPECT_NE(std::find(tops.begin(), tops.end(), "D:\\"), tops.end());
  }
  if (::GetDriveTypeW(L"Z:\\") == DRIVE_FIXED) {
    EXPECT_EQ(std::find(tops.begin(), tops.end(), "Z:\\"), tops.end());
  }
}

TEST(WindowsVolumes, ListsTheSystemDriveWithItsSizes) {
  const auto volumes = platform::list_volumes();
  const auto system = std::find_if(volumes.begin(), volumes.end(), [](const auto& volume) {
    return volume.mount_point == fs::path(L"C:\\");
  });
  ASSERT_NE(system, volumes.end());
  EXPECT_GT(system->total_bytes, 0U);
  EXPECT_LE(system->available_bytes, system->total_bytes);
  for (const auto& volume : volumes) {
    EXPECT_EQ(volume.mount_point.native().size(), 3U) << volume.mount_point.string();
  }
}

TEST(WindowsKnownFolders, AreTheUsersFoldersWhateverTheEnvironmentSays) {
  // The test process points APPDATA and LOCALAPPDATA at a private folder; the known folders
  // still name the profile's own.
  const auto roaming = platform::roaming_app_data_folder();
  const auto local = platform::local_app_data_folder();
  ASSERT_TRUE(roaming);
  ASSERT_TRUE(local);
  EXPECT_TRUE(roaming->is_absolute());
  EXPECT_NE(*roaming, *local);
  EXPECT_NE(platform::path_text(*roaming), platform::environment_variable("APPDATA"));
  EXPECT_NE(platform::path_text(*local), platform::environment_variable("LOCALAPPDATA"));
  EXPECT_TRUE(platform::metadata(*roaming)->is_directory());
  EXPECT_TRUE(platform::metadata(*local)->is_directory());
}

// A Downloads folder the user moved and renamed (Explorer's "Location" tab writes the new place
// into the user's "User Shell Folders" key): the known folder names the new place, the catalog
// offers it beside the profile's own Downloads, and the old-download rule holds inside it.
TEST(WindowsKnownFolders, AMovedDownloadsFolderIsOfferedWhereItIsNow) {
  constexpr wchar_t kKey[] =
      LR"(Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders)";
  constexpr wchar_t kDownloads[] = L"{374DE290-123F-4565-9164-39C4925E467B}";
  TempDir root;
  // The user's folders are followed for the profile the system knows (the test process points
  // USERPROFILE at a private folder).
  const auto profile = platform::user_folder(platform::UserFolder::profile);
  ASSERT_TRUE(profile);
  testing::ScopedEnv env;
  env.set("USERPROFILE", platform::path_text(*profile));
  const fs::path moved = root / "D-drive" / "Incoming";
  ASSERT_TRUE(platform::create_directories(moved));
  testing::sparse_file(moved / "setup.exe", 150 * testing::kMiB, testing::days(40));
  const std::wstring target = moved.native();
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kDownloads, REG_EXPAND_SZ, target.c_str(),
                              static_cast<DWORD>((target.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const auto found = platform::user_folder(platform::UserFolder::downloads);
  const auto catalog =
      build_scan_locations({}, CatalogOptions{.layout = platform::HomeLayout::windows,
                                              .discovery = DiscoveryLimits{.maxDepth = 0},
                                              .followUserFolders = true});
  const auto offered = classify_file(moved / "setup.exe");
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kDownloads);

  ASSERT_TRUE(found);
  EXPECT_EQ(*found, moved);
  const auto row = std::find_if(catalog.begin(), catalog.end(), [&](const ScanLocation& location) {
    return location.path == platform::path_text(moved);
  });
  ASSERT_NE(row, catalog.end());
  EXPECT_EQ(row->label, "下载目录");
  EXPECT_EQ(row->kind, "personal");
  ASSERT_TRUE(offered);
  EXPECT_EQ(offered->source, "下载目录");
}

TEST(WindowsCredentialManager, StoresReadsReplacesAndDeletesAGenericCredential) {
  const platform::SecretName name{"com.corvell.test." + std::to_string(::GetCurrentProcessId()),
                                  "api-key"};
  const std::wstring target = platform::path_from_text(name.user + "." + name.service).native();
  auto store = platform::system_secret_store();
  ASSERT_TRUE(store->connect());
  ASSERT_TRUE(store->write(name, SecretText("sk-first"), "label", {}));
  ASSERT_TRUE(store->write(name, SecretText("sk-密钥"), "label", {}));
  // Credential Manager never waits for the user: a stop counts only before the call.
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_FALSE(store->write(name, SecretText("sk-never"), "label", stopped.get_token()));
  auto read = store->read(name);
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ((*read)->view(), "sk-密钥");

  PCREDENTIALW credential = nullptr;
  ASSERT_TRUE(::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential));
  EXPECT_EQ(std::wstring(credential->UserName), L"api-key");
  EXPECT_EQ(credential->CredentialBlobSize, 5 * sizeof(wchar_t));  // UTF-16, no terminator
  ::CredFree(credential);

  EXPECT_FALSE(store->remove(name, stopped.get_token()));
  ASSERT_TRUE(store->remove(name, {}));
  EXPECT_FALSE(::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  read = store->read(name);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->has_value());
  EXPECT_TRUE(store->remove(name, {}));  // nothing stored: still fine
}

// One rule for text that is not valid, in both directions: each invalid sequence becomes U+FFFD.
TEST(WindowsText, InvalidSequencesBecomeReplacementCharactersBothWays) {
  const std::wstring lone_high(1, static_cast<wchar_t>(0xD800));
  const std::wstring lone_low(1, static_cast<wchar_t>(0xDC00));
  const std::wstring pair{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
  const struct {
    std::wstring wide;
    std::string utf8;
    bool valid;
  } cases[] = {
      {L"", "", true},
      {L"a\u4E2Db",
       "a\xE4\xB8\xAD"
       "b",
       true},
      {pair, "\xF0\x9F\x98\x80", true},
      {L"a" + lone_high + L"b",
       "a\xEF\xBF\xBD"
       "b",
       false},
      {lone_low + lone_high, "\xEF\xBF\xBD\xEF\xBF\xBD", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::utf8_from_wide(c.wide), c.utf8) << c.utf8;
    EXPECT_EQ(platform::is_valid_utf16(c.wide), c.valid) << c.utf8;
  }
  EXPECT_EQ(platform::wide_from_utf8("a\xFF"
                                     "b\xC3"),
            L"a\uFFFDb\uFFFD");
  EXPECT_EQ(platform::wide_from_utf8("\xF0\x9F\x98\x80"), pair);

  const auto message = platform::system_message(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(message.empty());
  EXPECT_FALSE(message.ends_with("\n") || message.ends_with(" ")) << message;
}

}  // namespace
}  // namespace corvell
