#pragma once

#include <string_view>

namespace corvell::desktop {

// The one window, in logical pixels.
inline constexpr std::string_view kWindowLabel = "main";
inline constexpr int kWindowWidth = 1240;
inline constexpr int kWindowHeight = 800;
inline constexpr int kWindowMinWidth = 980;
inline constexpr int kWindowMinHeight = 680;

// The app's own origin: the embedded page is served under it, and the bridge answers only it.
#ifdef _WIN32
// WebView2 lets the app answer requests for http(s) addresses only (a scheme of its own needs
// options the view must be created with): the page lives under a name of the reserved
// .localhost domain, which never reaches the network.
inline constexpr std::string_view kAppOrigin = "https://corvell.localhost";
inline constexpr std::string_view kStartPage = "https://corvell.localhost/index.html";
#else
inline constexpr std::string_view kAppScheme = "corvell";
inline constexpr std::string_view kAppOrigin = "corvell://app";
inline constexpr std::string_view kStartPage = "corvell://app/index.html";
#endif

}  // namespace corvell::desktop
