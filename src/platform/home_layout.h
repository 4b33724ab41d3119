#pragma once

#include <string_view>

namespace corvell::platform {

// How the current user's home is laid out and what the platform calls its parts. The catalog,
// the rules and the page's texts follow it; everything else is the same on every platform.
enum class HomeLayout {
  windows,      // profile folder, AppData\Local and AppData\Roaming, drive letters
  freedesktop,  // $HOME with the XDG base folders, one root "/"
};

// The layout of this build's platform.
[[nodiscard]] HomeLayout home_layout();

}  // namespace corvell::platform
