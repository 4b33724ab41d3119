#pragma once

#include <unistd.h>

#include <utility>

#include "platform/os_error.h"

namespace corvell::platform {

// A file descriptor closed on scope exit.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Opens a child folder of `parent_fd` without following a link; when the folder denies us
// access, gives its owner (us) full rights first, as removing it needs them anyway.
int open_child_for_removal(int parent_fd, const char* name);

// Removes the entry `name` of the open folder `parent_fd` with everything below it (links as
// links). Entries that vanish meanwhile count as removed. Holds at most three descriptors
// besides `parent_fd` at any depth; the memory it needs grows with the depth and with the
// folders waiting at each level, never with the files.
OsResult<void> remove_tree_at(int parent_fd, const char* name);

}  // namespace corvell::platform
