#include <windows.h>

#include "platform/environment.h"
#include "platform/windows/wide_text.h"

namespace corvell::platform {

std::optional<std::string> environment_variable(std::string_view name) {
  const std::wstring key = wide_from_utf8(name);
  std::wstring value(128, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length =
        ::GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set and empty
    }
    if (length < value.size()) {
      value.resize(length);
      return utf8_from_wide(value);
    }
    value.resize(length);  // too small: `length` is the size needed, terminator included
  }
}

// Windows has every one of these variables itself: they are read as they stand, and one that is
// not set stays unset.
std::optional<std::string> user_folder_variable(std::string_view name) {
  return environment_variable(name);
}

}  // namespace corvell::platform
