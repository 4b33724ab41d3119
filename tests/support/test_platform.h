#pragma once

// The few operating-system calls the tests make themselves, one implementation per platform
// (tests/support/linux, tests/support/windows).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace corvell::testing {

// The process environment as the product reads it.
void set_environment_variable(const std::string& name, const std::string& value);
void unset_environment_variable(const std::string& name);
[[nodiscard]] std::optional<std::string> environment_variable_now(const std::string& name);

// The user's application folders as the product finds them: `roaming` holds the settings,
// `local` the quarantine (XDG_CONFIG_HOME and XDG_DATA_HOME on Linux, the RoamingAppData and
// LocalAppData known folders on Windows).
enum class AppFolder { roaming, local };

// What points the folder elsewhere now (nullopt: the system's default).
[[nodiscard]] std::optional<std::string> app_folder_setting(AppFolder folder);

// Points the folder at `path`, or back at the system's default for nullopt.
void set_app_folder(AppFolder folder, const std::optional<std::string>& path);

// The test process's own id.
[[nodiscard]] unsigned long current_process_id();

// The folder holding the test program (and the helper programs built beside it).
[[nodiscard]] std::filesystem::path test_program_folder();

// Sets the last-write time of an entry, not following a link at it; throws on failure.
void set_last_write_time(const std::filesystem::path& path,
                         std::chrono::system_clock::time_point when);

// The bytes an entry occupies on disk as the system reports them (not following a link at it).
[[nodiscard]] std::uint64_t occupied_bytes(const std::filesystem::path& path);

// Creates (or truncates) a file of `size` bytes whose data takes no room on disk.
void create_sparse_file(const std::filesystem::path& path, std::uint64_t size);

// Keeps a file from being moved while the object lives: on Windows the file is held open without
// sharing its deletion, as a program using it does; on Linux, where an open file can still be
// moved, its folder is made read-only, or for root, whom permissions do not stop, the file is made
// immutable with chattr (which some file systems refuse: then the block is not active).
class MoveBlock {
 public:
  explicit MoveBlock(const std::filesystem::path& file);
  MoveBlock(const MoveBlock&) = delete;
  MoveBlock& operator=(const MoveBlock&) = delete;
  ~MoveBlock();

  [[nodiscard]] bool active() const { return state_ != 0; }
  // The system's text for the refused move, e.g. "Permission denied (os error 13)".
  [[nodiscard]] std::string error_text() const;
  // Whether the move is refused for the user's rights (Linux) rather than the file being in use.
  [[nodiscard]] bool refuses_by_rights() const;

 private:
  std::filesystem::path file_;
  std::intptr_t state_ = 0;  // the platform's own: the open file, or what was changed
};

// Situations whose failure the product reports with the system's own text.
enum class OsCondition {
  no_such_entry,     // opening or reading an entry that does not exist
  parent_is_a_file,  // creating a folder below a file
  file_is_a_folder,  // reading, or replacing by a rename, a file that is a folder
};

// The text (message and " (os error N)") this platform's file system gives for `condition`.
[[nodiscard]] std::string os_error_text(OsCondition condition);

}  // namespace corvell::testing
