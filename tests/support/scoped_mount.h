#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace corvell::testing {

// A tmpfs mounted on a folder for one test (root only); unmounted at the end. `mounted()` tells
// whether the mount worked, so a test can skip with a reason where it cannot.
class ScopedTmpfs {
 public:
  ScopedTmpfs(const std::filesystem::path& where, const std::string& options = "size=4m")
      : where_(where) {
    std::filesystem::create_directories(where_);
    mounted_ =
        ::geteuid() == 0 && ::mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
  ~ScopedTmpfs() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }

  [[nodiscard]] bool mounted() const { return mounted_; }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
};

}  // namespace corvell::testing
