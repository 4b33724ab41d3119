/*
 * Lists an open folder by decoding the kernel's records from a private buffer, and looks up or
 * opens entries relative to the same descriptor. next takes one record at a time and refills the
 * buffer when it is used up, until the end or an error. The other methods use only the descriptor,
 * so they leave the listing's position alone. next changes that position without a lock, so only
 * one thread at a time may call it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/directory_reader.h"
#include "platform/linux/stat_conversion.h"

namespace corvell::platform {

// An open folder listed with getdents64 straight into a buffer of its own: no stdio-like
// directory stream, so opening a folder costs one call and listing one call per buffer.
struct DirectoryReader::Handle {
  // Has to hold at least one whole record, or getdents64 fails with EINVAL.
  static constexpr std::size_t kBufferSize = 16384;

  int fd = -1;
  // Set at the end and also after an error, so an error is reported once and later calls give
  // nullopt.
  bool ended = false;
  std::size_t offset = 0;  // next record in `buffer`
  std::size_t filled = 0;  // bytes of `buffer` holding records
  std::unique_ptr<char[]> buffer;

  explicit Handle(int descriptor) : fd(descriptor), buffer(new char[kBufferSize]) {}
  // A copy would close the same descriptor a second time.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

// The records getdents64 writes (the system headers declare no such type for it).
struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  // Stands for the start of the name, which runs on in the buffer up to its zero byte.
  char d_name[1];
};

// Takes over an open folder descriptor (or the error of opening it).
OsResult<std::unique_ptr<DirectoryReader::Handle>> handle_from_fd(int fd) {
  if (fd < 0) return std::unexpected(last_os_error());
  return std::make_unique<DirectoryReader::Handle>(fd);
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
      // Some file systems leave the type out; the caller then has to ask entry_metadata.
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
  Handle& h = *handle_;
  while (!h.ended) {
    // Both start at 0, so the first call fills the buffer. With two records of 24 bytes, offset
    // goes 0, 24, 48 and then meets filled.
    if (h.offset >= h.filled) {
      const long read = ::syscall(SYS_getdents64, h.fd, h.buffer.get(), Handle::kBufferSize);
      if (read <= 0) {
        h.ended = true;
        if (read < 0) return std::unexpected(last_os_error());
        return std::nullopt;
      }
      h.offset = 0;
      h.filled = static_cast<std::size_t>(read);
    }
    const char* record = h.buffer.get() + h.offset;
    LinuxDirent64 entry;
    // Copies just the 19 bytes before the name. sizeof would be 24 because of padding and could
    // read past a short last record.
    std::memcpy(&entry, record, offsetof(LinuxDirent64, d_name));
    // Moves on before the dot check, since continue would otherwise meet the same record for ever.
    h.offset += entry.d_reclen;
    const char* name = record + offsetof(LinuxDirent64, d_name);
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    // The entry's string copies the name, so it outlives the next refill.
    return DirectoryEntry{name, kind_of(entry.d_type), std::nullopt};
  }
  return std::nullopt;
}

OsResult<Metadata> DirectoryReader::entry_metadata(const DirectoryEntry& entry) const {
  struct stat st {};
  if (::fstatat(handle_->fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(last_os_error());
  }
  return metadata_from_stat(st);
}

OsResult<DirectoryReader> DirectoryReader::open_child(const DirectoryEntry& entry) const {
  auto handle = handle_from_fd(
      ::openat(handle_->fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!handle) return std::unexpected(handle.error());
  return DirectoryReader(std::move(*handle));
}

bool DirectoryReader::holds(const std::filesystem::path::string_type& relative) const {
  struct stat st {};
  // Flag 0 follows links, so a dangling link answers no.
  return ::fstatat(handle_->fd, relative.c_str(), &st, 0) == 0;
}

}  // namespace corvell::platform
