#pragma once

// The system's own name for an open entry, for the Windows platform layer only.

#include <windows.h>

#include <string>

#include "platform/os_error.h"

namespace corvell::platform {

// The entry's final path (extended form, names normalised, drive letters as the user sees them).
[[nodiscard]] OsResult<std::wstring> final_path_of(HANDLE entry);

// Whether `final_path` names the entry held by `entry`: it is opened again and the two compared
// by volume and file index. Some systems (Wine) drop a trailing dot or space of a name in the
// final path, which then names another entry or none.
[[nodiscard]] bool final_path_names(HANDLE entry, const std::wstring& final_path);

}  // namespace corvell::platform
