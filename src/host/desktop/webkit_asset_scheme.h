#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace corvell::desktop {

// Serves the embedded page under the app's scheme (window_config.h) in `context`: each response
// from memory, with its content type and the content security policy header. Nothing is read
// from disk. Also marks the scheme secure, so the page is a secure context.
void register_asset_scheme(WebKitWebContext* context);

}  // namespace corvell::desktop
