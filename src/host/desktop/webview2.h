#pragma once

// The WebView2 SDK's header for GCC: the build generates webview2_uuids.h, which includes
// WebView2.h (through a shim for its "EventToken.h") and declares every interface's id.
#include <webview2_uuids.h>
#include <windows.h>
