#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/windows/wide_text.h"

namespace corvell::desktop {

// UTF-8 <-> UTF-16 for the Win32 and WebView2 calls of the Windows shell: the platform's
// conversions (platform/windows/wide_text.h), invalid sequences becoming U+FFFD.
[[nodiscard]] inline std::wstring to_wide(std::string_view text) {
  return platform::wide_from_utf8(text);
}
[[nodiscard]] inline std::string to_utf8(std::wstring_view text) {
  return platform::utf8_from_wide(text);
}

// The system's description of `result` followed by its code, e.g.
// "The system cannot find the file specified. (0x80070002)".
[[nodiscard]] std::string describe_hresult(HRESULT result);

}  // namespace corvell::desktop
