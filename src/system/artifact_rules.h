#pragma once

// The rules that decide whether a directory or a file is reclaimable, and what it is called, how
// risky its removal is and whether it is ticked by default. They keep no state; every file-system
// error makes a test answer no. The scan applies them to what it walks, and the quarantine move
// applies them again to every path it is asked to move.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/home_layout.h"
#include "platform/path_text.h"
#include "system/protected_paths.h"

namespace corvell {

// A successful classification; every text is owned by the rule table.
struct RuleMatch {
  std::string_view category;
  std::string_view source;
  std::string_view description;
  std::string_view risk;
  std::string_view riskReason;
  bool selectedByDefault = false;

  bool operator==(const RuleMatch&) const = default;
};

// The source of the temporary rule, the one rule a directory and a file share.
inline constexpr std::string_view kTemporarySource = "系统临时文件";

inline constexpr std::array<std::string_view, 12> kProjectMarkers{
    ".git",          "package.json",   "pnpm-lock.yaml",   "yarn.lock", "package-lock.json",
    "Cargo.toml",    "pyproject.toml", "requirements.txt", "uv.lock",   "go.mod",
    "composer.json", "Gemfile"};
inline constexpr std::array<std::string_view, 4> kPythonMarkers{
    "pyproject.toml", "requirements.txt", "uv.lock", "Pipfile"};
inline constexpr std::array<std::string_view, 1> kRustMarkers{"Cargo.toml"};

// Whether one of `names` exists (as file or directory, links followed) in `folder` or in one of
// its first `levels` ancestors. Names are checked as written; the file system decides case.
[[nodiscard]] bool has_project_marker(const std::filesystem::path& folder,
                                      std::span<const std::string_view> names, unsigned levels);

// The user's own folders as the rules compare them, in the canonical form of the scan roots, as
// comparison form: the temporary folder ("TEMP" or the platform's equivalent) and the downloads
// folder where the user keeps it now. Read once per scan or operation.
class UserFolders {
 public:
  [[nodiscard]] static UserFolders current();

  // Whether a folder, given in comparison form, is the user's temporary folder: it ends with
  // "\appdata\local\temp" or equals the folder of "TEMP".
  [[nodiscard]] bool is_temp_folder(std::string_view folder_comparison) const;

  // Whether a file, given in comparison form, lies in a downloads folder: below a folder named
  // "downloads", or below the user's downloads folder whatever its name (a desktop in another
  // language names it otherwise, and the user may have moved it).
  [[nodiscard]] bool is_in_downloads(std::string_view file_comparison) const;

  // Whether a folder, given in comparison form, is the "files" folder of the desktop trash of a
  // Linux home ($XDG_DATA_HOME/Trash/files): its items are offered by their deletion time and
  // never entered.
  [[nodiscard]] bool is_trash_files(std::string_view folder_comparison) const;

  // That folder as a path (meaningful where is_trash_files holds).
  [[nodiscard]] const std::filesystem::path& trash_files() const { return trash_files_; }

 private:
  std::optional<std::string> temp_;
  std::optional<std::string> downloads_;
  std::optional<std::string> trash_comparison_;
  std::filesystem::path trash_files_;
};

// Whether the path's parent folder is the user's temporary folder.
[[nodiscard]] bool is_in_user_temp(const std::filesystem::path& path);

// The rule for a directory, if any. The rules follow the home layout of the platform; the
// overloads with a layout apply another layout's rules (the Windows rules are the base; a Linux
// home adds its own caches, browsers, build folders and download kinds).
[[nodiscard]] std::optional<RuleMatch> classify_directory(const std::filesystem::path& path);
[[nodiscard]] std::optional<RuleMatch> classify_directory(const std::filesystem::path& path,
                                                          platform::HomeLayout layout);

// The same with the temporary folder read once by the caller, for many paths in a row.
[[nodiscard]] std::optional<RuleMatch> classify_directory(const std::filesystem::path& path,
                                                          const UserFolders& folders,
                                                          platform::HomeLayout layout);

// The rule for a file, if any; reads the file's metadata itself (a link is never classified).
[[nodiscard]] std::optional<RuleMatch> classify_file(const std::filesystem::path& path);
[[nodiscard]] std::optional<RuleMatch> classify_file(const std::filesystem::path& path,
                                                     platform::HomeLayout layout);
[[nodiscard]] std::optional<RuleMatch> classify_file(const std::filesystem::path& path,
                                                     const UserFolders& folders,
                                                     platform::HomeLayout layout);

// What a walk already knows about a directory it listed, so that the rules need not ask again.
struct ListedDirectory {
  std::string_view comparison;         // comparison form of the directory
  platform::NativeStringView name;     // its last component as listed
  platform::NativeStringView parent;   // its parent folder as a native path
  std::string_view parent_comparison;  // comparison form of the parent
};

// What a walk already knows about a plain file (not a link) it listed.
struct ListedFile {
  const platform::Metadata& metadata;  // read without following links; the entry is no link
  platform::NativeStringView name;     // as listed
  std::string_view parent_comparison;
};

// The rules of a folder that says what it is by what it holds, whatever its name: a virtual
// environment ("pyvenv.cfg") and a configured CMake build ("CMakeCache.txt"). `holds` answers
// whether the folder holds an entry of a name (links followed).
[[nodiscard]] std::optional<RuleMatch> classify_by_contents(
    const std::function<bool(std::string_view name)>& holds);

// The rules of classify_listed_directory that go by the folder's place and name. When none
// matches and the folder's contents decide (classify_by_contents), `contents_decide` is set.
[[nodiscard]] std::optional<RuleMatch> classify_listed_directory_by_name(
    const ListedDirectory& entry, const UserFolders& folders, bool& contents_decide);
[[nodiscard]] std::optional<RuleMatch> classify_listed_directory_by_name(
    const ListedDirectory& entry, const UserFolders& folders, platform::HomeLayout layout,
    bool& contents_decide);

// The same rules as classify_directory and classify_file, on what the walk already knows. The
// project-marker lookups happen only for the folder names whose rules need them.
[[nodiscard]] std::optional<RuleMatch> classify_listed_directory(const ListedDirectory& entry,
                                                                 const UserFolders& folders);
[[nodiscard]] std::optional<RuleMatch> classify_listed_file(const ListedFile& entry,
                                                            const UserFolders& folders,
                                                            platform::FileTime now);
[[nodiscard]] std::optional<RuleMatch> classify_listed_directory(const ListedDirectory& entry,
                                                                 const UserFolders& folders,
                                                                 platform::HomeLayout layout);
[[nodiscard]] std::optional<RuleMatch> classify_listed_file(const ListedFile& entry,
                                                            const UserFolders& folders,
                                                            platform::FileTime now,
                                                            platform::HomeLayout layout);

}  // namespace corvell
