#pragma once

#include <string_view>

namespace corvell::desktop {

// Sent with every response of the app's scheme. Scripts come only from the app's own origin;
// inline styles are allowed because the page sets meter widths and the progress scale inline.
// The page talks to the back end through the shell's message bridge, never over a network
// request, so nothing beyond the app's own origin (and inline "data:" images) is allowed.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src 'self'";

}  // namespace corvell::desktop
