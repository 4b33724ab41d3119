#pragma once

#include <string_view>

namespace corvell::desktop {

// Sent with every response of the app's scheme. Scripts come only from the app's own origin;
// inline styles are allowed because the page sets meter widths and the progress scale inline.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' asset: data:; style-src 'self' 'unsafe-inline'; "
    "connect-src 'self' ipc: http://ipc.localhost";

}  // namespace corvell::desktop
