#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/os_error.h"

namespace corvell::platform {

// The mounted volume that holds a path: its top folder (a mount point, or a drive's root) and
// what it allows.
struct MountedVolume {
  std::filesystem::path top;
  // Tells mounts apart while they stay mounted (Linux: the mount's id; Windows: the drive's root
  // in upper case). Two paths lie on one volume exactly when their ids are equal.
  std::string id;
  bool read_only = false;
  bool network = false;  // a network share (NFS, SMB, SSHFS, a mapped network drive)
};

// The volume that holds an existing path (links followed).
[[nodiscard]] OsResult<MountedVolume> volume_of(const std::filesystem::path& path);

// Why no quarantine folder can be kept on a volume.
enum class VolumeRefusal {
  read_only,       // the volume is mounted read-only
  network,         // a network share
  no_permissions,  // the file system cannot keep a folder for one user alone (FAT, exFAT)
  unsafe_top,      // the top folder is writable by everyone without the sticky bit
  link,            // the top folder or the quarantine folder is a link
  not_owned,       // the quarantine folder exists but belongs to someone else, or others can
                   // reach it
  system,          // a system call failed (`error`)
};

struct VolumeQuarantineError {
  VolumeRefusal reason = VolumeRefusal::system;
  OsError error;  // for `system`

  // Why, in the program's words (the system's text for `system`).
  [[nodiscard]] std::string text() const;
};

// The user's quarantine folder on a volume, made when missing, for this user alone: on Linux
// `<top>/.corvell-quarantine-<uid>` (mode 0700, owned by the user; never in a top folder that
// everyone may write to without the sticky bit, never through a link); on Windows
// `<top>\.corvell-quarantine\<the user's SID>` (the shared folder hidden; the user's folder
// readable and writable by that user alone through its security descriptor).
[[nodiscard]] std::expected<std::filesystem::path, VolumeQuarantineError> prepare_volume_quarantine(
    const MountedVolume& volume);

// Where the user's quarantine folder on the volume with this top folder is, whether or not it
// exists.
[[nodiscard]] OsResult<std::filesystem::path> volume_quarantine_path(
    const std::filesystem::path& top);

}  // namespace corvell::platform
