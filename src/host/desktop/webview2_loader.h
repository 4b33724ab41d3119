#pragma once

#include <expected>
#include <string>

#include "host/desktop/webview2.h"

namespace corvell::desktop {

// The loader's function that starts the WebView2 runtime.
using CreateEnvironmentFunction =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// WebView2Loader.dll, loaded from the .exe's own folder only (never from the search path), with
// an installed runtime. Fails with the text the user sees after "运行应用失败：": the loader
// missing or incomplete, or no runtime installed (a Chinese text naming the Evergreen runtime's
// download page, with the code in parentheses).
[[nodiscard]] std::expected<CreateEnvironmentFunction, std::string> load_webview2();

// The text for a missing runtime, `result` being the loader's answer.
[[nodiscard]] std::string runtime_missing_text(HRESULT result);

}  // namespace corvell::desktop
