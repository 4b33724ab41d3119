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

  // Makes the mounted file system read-only from now on; false when that failed.
  [[nodiscard]] bool remount_read_only() const {
    return mounted_ &&
           ::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
};

// A second volume for one test that can be unplugged and plugged in again: a tmpfs holds the
// data (under `store`), and its folder "volume" is bound onto `where`, the volume's mount point.
// Unmounting the bind hides the volume's contents, as unplugging a disk does; mounting it again
// brings them back.
class ScopedVolume {
 public:
  ScopedVolume(const std::filesystem::path& store, const std::filesystem::path& where)
      : store_(store, "size=64m"), where_(where) {
    std::filesystem::create_directories(where_);
    if (!store_.mounted()) return;
    std::filesystem::create_directories(store / "volume");
    std::filesystem::permissions(store / "volume", std::filesystem::perms(0755));
    source_ = store / "volume";
    mounted_ = plug_in();
  }
  ScopedVolume(const ScopedVolume&) = delete;
  ScopedVolume& operator=(const ScopedVolume&) = delete;
  ~ScopedVolume() { unplug(); }

  // Whether the volume could be made at all (root only).
  [[nodiscard]] bool made() const { return store_.mounted() && mounted_; }
  [[nodiscard]] const std::filesystem::path& top() const { return where_; }

  bool plug_in() {
    mounted_ = ::mount(source_.c_str(), where_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    return mounted_;
  }
  void unplug() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    mounted_ = false;
  }
  // Mounts the volume again read-only (or writable).
  bool remount_read_only(bool read_only) {
    unsigned long flags = MS_REMOUNT | MS_BIND;
    if (read_only) flags |= MS_RDONLY;
    return ::mount(nullptr, where_.c_str(), nullptr, flags, nullptr) == 0;
  }

 private:
  ScopedTmpfs store_;
  std::filesystem::path where_;
  std::filesystem::path source_;
  bool mounted_ = false;
};

}  // namespace corvell::testing
