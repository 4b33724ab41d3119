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

OsResult<DirectoryReader> from_fd(int fd, auto make) {
  if (fd < 0) return std::unexpected(last_os_error());
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    auto error = last_os_error();
    ::close(fd);
    return std::unexpected(error);
  }
  return make(dir);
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
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return from_fd(fd, [](DIR* dir) {
    auto handle = std::make_unique<Handle>();
    handle->dir = dir;
    return DirectoryReader(std::move(handle));
  });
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
    return DirectoryEntry{name, kind_of(entry->d_type)};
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
  const int fd = ::openat(::dirfd(handle_->dir), entry.name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return from_fd(fd, [](DIR* dir) {
    auto handle = std::make_unique<Handle>();
    handle->dir = dir;
    return DirectoryReader(std::move(handle));
  });
}

}  // namespace corvell::platform
