#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace corvell::desktop {

// Shows the system's folder dialog (IFileOpenDialog with FOS_PICKFOLDERS) over `owner`, modal,
// and returns the chosen folder's path in UTF-8, or nullopt when the user cancels or the dialog
// cannot be shown. Window thread only (COM initialised as a single-threaded apartment).
[[nodiscard]] std::optional<std::string> pick_folder(HWND owner, const std::string& title);

}  // namespace corvell::desktop
