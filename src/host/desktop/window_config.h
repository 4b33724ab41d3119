#pragma once

#include <string_view>

namespace corvell::desktop {

// The one window, in logical pixels.
inline constexpr std::string_view kWindowLabel = "main";
inline constexpr int kWindowWidth = 1240;
inline constexpr int kWindowHeight = 800;
inline constexpr int kWindowMinWidth = 980;
inline constexpr int kWindowMinHeight = 680;

// The app's own origin: the embedded page is served under this scheme and host.
inline constexpr std::string_view kAppScheme = "corvell";
inline constexpr std::string_view kAppOrigin = "corvell://app";
inline constexpr std::string_view kStartPage = "corvell://app/index.html";

}  // namespace corvell::desktop
