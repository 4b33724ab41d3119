/*
 * Implements the file operations on POSIX and Linux system calls. Each one reports failure as a
 * value: a failed call is turned into an OsError by fail(), which reads the last error and so must
 * run before another call can change errno. Reading and tree removal are handed to helpers that
 * work relative to an open folder descriptor.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/file_system.h"
#include "platform/linux/bounded_read.h"
#include "platform/linux/stat_conversion.h"
#include "platform/linux/tree_removal.h"

namespace corvell::platform {
namespace {

std::unexpected<OsError> fail() {
  return std::unexpected(last_os_error());
}

}  // namespace

OsResult<Metadata> metadata(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail();
  return metadata_from_stat(st);
}

OsResult<Metadata> link_metadata(const std::filesystem::path& path) {
  struct stat st {};
  // Describes a symbolic link itself, where metadata() follows it to the target; a dangling link
  // succeeds here and fails there.
  if (::lstat(path.c_str(), &st) != 0) return fail();
  return metadata_from_stat(st);
}

OsResult<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  // With a null buffer realpath allocates the result with malloc, so free must release it.
  // Resolving fails when a part of the path does not exist.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return fail();
  return std::filesystem::path(resolved.get());
}

OsResult<void> create_directory(const std::filesystem::path& path) {
  // The process umask narrows this mode. An existing entry at the path is an error here, unlike in
  // create_directories.
  if (::mkdir(path.c_str(), 0777) != 0) return fail();
  return {};
}

OsResult<void> create_directories(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return std::unexpected(os_error_from_code(error.value()));
  return {};
}

OsResult<void> rename_no_replace(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
  // The kernel checks the target and renames in one step, so a file created at the target
  // meanwhile is never overwritten; an existing target fails with EEXIST.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return fail();
  }
  return {};
}

ReadResult<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  return read_regular_file_at(AT_FDCWD, path.c_str(), max_bytes, true);
}

OsResult<void> write_file(const std::filesystem::path& path, std::string_view bytes) {
  // Never waits for a reader: a pipe at the path fails at once.
  Fd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd.valid()) return fail();
  // write may take fewer bytes than offered, so the rest is offered again: after 4 of 10 bytes, 6
  // remain. A signal before any byte was written just repeats the call.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // close can report a delayed write error, so its result counts. release() gives up ownership
  // first, which keeps the destructor from closing the descriptor again.
  if (::close(fd.release()) != 0) return fail();
  return {};
}

OsResult<void> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return fail();
  return {};
}

OsResult<void> remove_tree(const std::filesystem::path& path) {
  const auto parent = path.parent_path();
  // A bare name such as "cache" has an empty parent path, so the current folder is opened instead.
  Fd parent_fd(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_fd.valid()) return fail();
  return remove_tree_at(parent_fd.get(), path.filename().c_str());
}

OsResult<void> random_bytes(std::span<std::byte> out) {
  // getrandom may fill only part of a large buffer; the span shrinks to the unfilled tail until
  // nothing is left. An empty span succeeds at once.
  while (!out.empty()) {
    const ssize_t n = ::getrandom(out.data(), out.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    out = out.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace corvell::platform
