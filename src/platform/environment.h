#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvell::platform {

// The value of an environment variable as it stands (no trimming, no expansion).
[[nodiscard]] std::optional<std::string> environment_variable(std::string_view name);

// One of the user-folder variables the back end reads ("USERPROFILE", "LOCALAPPDATA", "APPDATA",
// "TEMP", "SystemDrive"). Where the platform has no such variable set, its own equivalent is used
// (see README: platform mapping). Any other name reads the plain variable.
[[nodiscard]] std::optional<std::string> user_folder_variable(std::string_view name);

}  // namespace corvell::platform
