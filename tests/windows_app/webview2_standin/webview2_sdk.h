#pragma once

// The WebView2 SDK's interfaces with their ids for GCC (the header the app's build generates).
#include <webview2_uuids.h>
#include <windows.h>
