#pragma once

#include <string>

#include "platform/os_error.h"

namespace corvell {

// Why the back end's safety check refuses to move a path.
enum class RefusalReason {
  not_absolute,        // relative, or climbing with "." or ".."
  too_shallow,         // a root, or fewer than three components
  missing,             // the entry or a folder on its way does not exist
  unreadable,          // the entry or a folder on its way cannot be queried
  through_link,        // the entry itself, or a folder on its way, is a link or junction
  inside_quarantine,   // the quarantine folder or something in it
  protected_location,  // a protected system location
  not_file_or_folder,  // a device, pipe or socket
  not_recognised,      // no rule recognises it any longer
  changed,             // replaced or moved away between the check and the move
};

struct MoveRefusal {
  RefusalReason reason;
  std::string detail;  // the system's error text, for `unreadable`

  // The refusal for a failed system call on the way to the entry.
  static MoveRefusal from_error(const platform::OsError& error);
};

// The outcome message: "后端安全校验未通过，已拒绝移动：" and the reason.
[[nodiscard]] std::string refusal_message(const MoveRefusal& refusal);

}  // namespace corvell
