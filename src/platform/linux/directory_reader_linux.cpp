#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/directory_reader.h"
#include "platform/linux/stat_conversion.h"

namespace corvell::platform {

struct DirectoryReader::Handle {
  DIR* dir = nullptr;
  bool ended = false;
  ~Handle() {
    if (dir != nullptr) ::closedir(dir);
  }
};

namespace {

// Takes over an open folder descriptor (or the error of opening it).
OsResult<std::unique_ptr<DirectoryReader::Handle>> handle_from_fd(int fd) {
  if (fd < 0) return std::unexpected(last_os_error());
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    auto error = last_os_error();
    ::close(fd);
    return std::unexpected(error);
  }
  auto handle = std::make_unique<DirectoryReader::Handle>();
  handle->dir = dir;
  return handle;
}

EntryKind kind_of(unsigned char type) {
  switch (type) {
    case DT_DIR:
      return EntryKind::directory;
    case DT_REG:
      return EntryKind::file;
    case DT_LNK:
      return EntryKind::link;
    case DT_UNKNOWN:
      return EntryKind::unknown;
    default:
      return EntryKind::other;
  }
}

}  // namespace

DirectoryReader::DirectoryReader(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
DirectoryReader::DirectoryReader(DirectoryReader&&) noexcept = default;
DirectoryReader& DirectoryReader::operator=(DirectoryReader&&) noexcept = default;
DirectoryReader::~DirectoryReader() = default;

OsResult<DirectoryReader> DirectoryReader::open(const std::filesystem::path& path) {
  auto handle = handle_from_fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!handle) return std::unexpected(handle.error());
  return DirectoryReader(std::move(*handle));
}

std::optional<OsResult<DirectoryEntry>> DirectoryReader::next() {
  while (!handle_->ended) {
    errno = 0;
    const dirent* entry = ::readdir(handle_->dir);
    if (entry == nullptr) {
      handle_->ended = true;
      if (errno != 0) return std::unexpected(last_os_error());
      return std::nullopt;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    return DirectoryEntry{name, kind_of(entry->d_type), std::nullopt};
  }
  return std::nullopt;
}

OsResult<Metadata> DirectoryReader::entry_metadata(const DirectoryEntry& entry) const {
  struct stat st {};
  if (::fstatat(::dirfd(handle_->dir), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(last_os_error());
  }
  return metadata_from_stat(st);
}

OsResult<DirectoryReader> DirectoryReader::open_child(const DirectoryEntry& entry) const {
  auto handle = handle_from_fd(::openat(::dirfd(handle_->dir), entry.name.c_str(),
                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!handle) return std::unexpected(handle.error());
  return DirectoryReader(std::move(*handle));
}

}  // namespace corvell::platform
