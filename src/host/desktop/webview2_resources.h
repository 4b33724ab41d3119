#pragma once

#include "host/desktop/webview2.h"

namespace corvell::desktop {

// Answers a request of the view for an address under the app's origin from the embedded page:
// the file (index.html for an unknown path, 404 for a missing script or style sheet) with its
// content type, the content security policy and no caching. Requests for other addresses are
// left to the view, whose navigation rules refuse them.
HRESULT answer_web_resource(ICoreWebView2Environment* environment,
                            ICoreWebView2WebResourceRequestedEventArgs* args);

}  // namespace corvell::desktop
