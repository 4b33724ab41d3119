/*
 * Loads the WebView2 loader library from the executable's folder, finds the two functions needed
 * and asks one of them for an installed runtime before returning the other. Problems come back as
 * text for the user. After success the library stays loaded, because the returned pointer leads
 * into it.
 */
#include "host/desktop/webview2_loader.h"

#include <array>
#include <cstdio>
#include <filesystem>

#include "host/desktop/win32_text.h"

namespace corvell::desktop {
namespace {

using BrowserVersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

std::filesystem::path executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A truncated result returns the full buffer size, so a length equal to the size means the
    // buffer was too small and is doubled: 260, 520, 1040 and so on.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
}

template <class Function>
Function find_function(HMODULE module, const char* name) {
  // The step through void* avoids GCC's warning about casting between unrelated function types. A
  // missing export gives null.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::string runtime_missing_text(HRESULT result) {
  // "0x", eight digits and the terminator take 11 of the 16 characters.
  std::array<char, 16> code{};
  std::snprintf(code.data(), code.size(), "0x%08lX", static_cast<unsigned long>(result));
  return std::string(
             "未检测到 Microsoft Edge WebView2 运行时，岚舟 Corvell 需要它来显示窗口。请从 "
             "https://developer.microsoft.com/microsoft-edge/webview2/ 下载并安装常青版"
             "（Evergreen）WebView2 运行时，然后重新打开岚舟 Corvell。（错误代码 ") +
         code.data() + "）";
}

std::expected<CreateEnvironmentFunction, std::string> load_webview2() {
  const auto dll = executable_folder() / L"WebView2Loader.dll";
  // With a full path, this flag makes Windows look for the library's own dependencies in its
  // folder too.
  HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    return std::unexpected("cannot load " + to_utf8(dll.native()) + ": " +
                           describe_hresult(HRESULT_FROM_WIN32(GetLastError())));
  }
  const auto create =
      find_function<CreateEnvironmentFunction>(module, "CreateCoreWebView2EnvironmentWithOptions");
  const auto browser_version =
      find_function<BrowserVersionFunction>(module, "GetAvailableCoreWebView2BrowserVersionString");
  if (create == nullptr || browser_version == nullptr) {
    return std::unexpected("WebView2Loader.dll lacks the functions this app needs");
  }
  // No installed runtime answers an error (or no version).
  LPWSTR version = nullptr;
  // The null folder asks about the installed runtime rather than one shipped beside the app.
  const HRESULT found = browser_version(nullptr, &version);
  if (version != nullptr) CoTaskMemFree(version);
  // Success without a version has no error code of its own, so file-not-found stands in and the
  // text shows 0x80070002.
  if (FAILED(found) || version == nullptr) {
    return std::unexpected(
        runtime_missing_text(FAILED(found) ? found : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
  }
  return create;
}

}  // namespace corvell::desktop
