/*
 * Reaches the environment, file metadata, process id and system error texts through direct Linux
 * calls. An application folder is just an environment variable here, so the folder functions go
 * through the environment ones and a change affects the whole process. A MoveBlock keeps in its
 * state what its constructor changed, and its destructor and error text are chosen from that.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/test_platform.h"

namespace corvell::testing {

void set_environment_variable(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_environment_variable(const std::string& name) {
  ::unsetenv(name.c_str());
}

std::optional<std::string> environment_variable_now(const std::string& name) {
  const char* value = ::getenv(name.c_str());
  // An unset variable gives nullopt and one set to nothing gives an empty string, so a caller can
  // restore either state.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

namespace {

const char* variable_of(AppFolder folder) {
  return folder == AppFolder::roaming ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME";
}

}  // namespace

std::optional<std::string> app_folder_setting(AppFolder folder) {
  return environment_variable_now(variable_of(folder));
}

void set_app_folder(AppFolder folder, const std::optional<std::string>& path) {
  if (path) {
    set_environment_variable(variable_of(folder), *path);
  } else {
    unset_environment_variable(variable_of(folder));
  }
}

unsigned long current_process_id() {
  return static_cast<unsigned long>(::getpid());
}

void set_last_write_time(const std::filesystem::path& path,
                         std::chrono::system_clock::time_point when) {
  const auto since = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch());
  struct timespec times[2];
  times[0].tv_sec = since.count();
  times[0].tv_nsec = 0;
  // Slot 0 is the access time and slot 1 the modification time; both get the same whole second.
  times[1] = times[0];
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("utimensat failed for " + path.string());
  }
}

std::uint64_t occupied_bytes(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    throw std::runtime_error("lstat failed for " + path.string());
  // st_blocks counts units of 512 bytes whatever the file system's own block size: 8 blocks are
  // 4096 bytes.
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

void create_sparse_file(const std::filesystem::path& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("open failed for " + path.string());
  // Growing the file this way writes no data and leaves a hole. The result is kept so that the
  // descriptor is closed before a throw.
  const int truncated = ::ftruncate(fd, static_cast<off_t>(size));
  ::close(fd);
  if (truncated != 0) throw std::runtime_error("ftruncate failed for " + path.string());
}

std::string os_error_text(OsCondition condition) {
  switch (condition) {
    case OsCondition::no_such_entry:
      return "No such file or directory (os error 2)";
    case OsCondition::parent_is_a_file:
      return "Not a directory (os error 20)";
    case OsCondition::file_is_a_folder:
      return "Is a directory (os error 21)";
  }
  throw std::logic_error("unknown condition");
}

namespace {

// Both values are nonzero because active() takes 0 to mean that nothing was changed.
constexpr std::intptr_t kImmutable = 1;
constexpr std::intptr_t kReadOnlyFolder = 2;

int chattr(const std::string& flag, const std::filesystem::path& file) {
  // The temporary folders' names hold no shell characters.
  return std::system(("chattr " + flag + " '" + file.string() + "' 2>/dev/null").c_str());
}

}  // namespace

MoveBlock::MoveBlock(const std::filesystem::path& file) : file_(file) {
  if (::geteuid() == 0) {
    if (chattr("+i", file_) == 0) state_ = kImmutable;
  } else if (::chmod(file_.parent_path().c_str(), 0555) == 0) {
    state_ = kReadOnlyFolder;
  }
}

MoveBlock::~MoveBlock() {
  // Even root cannot delete an immutable file, so the block must end before the file's folder is
  // removed.
  if (state_ == kImmutable) (void)chattr("-i", file_);
  if (state_ == kReadOnlyFolder) ::chmod(file_.parent_path().c_str(), 0755);
}

std::string MoveBlock::error_text() const {
  return state_ == kImmutable ? "Operation not permitted (os error 1)"
                              : "Permission denied (os error 13)";
}

bool MoveBlock::refuses_by_rights() const {
  return true;
}

}  // namespace corvell::testing

namespace corvell::testing {

std::filesystem::path test_program_folder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace corvell::testing
