#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace corvell::desktop {

// UTF-8 <-> UTF-16 for the Win32 and WebView2 calls of the Windows shell. Invalid sequences
// become U+FFFD.
[[nodiscard]] std::wstring to_wide(std::string_view text);
[[nodiscard]] std::string to_utf8(std::wstring_view text);

// The system's description of `result` followed by its code, e.g.
// "The system cannot find the file specified. (0x80070002)".
[[nodiscard]] std::string describe_hresult(HRESULT result);

}  // namespace corvell::desktop
