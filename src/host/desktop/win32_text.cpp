/*
 * Formats an HRESULT as the system's message without its final full stop, then the code in
 * brackets; with no message the result reads like "error 0x80070002".
 */
#include "host/desktop/win32_text.h"

#include <array>
#include <cstdio>

namespace corvell::desktop {

std::string describe_hresult(HRESULT result) {
  auto message = platform::system_message(static_cast<DWORD>(result));
  while (!message.empty() && (message.back() == '.' || message.back() == ' ')) message.pop_back();
  std::array<char, 16> code{};
  std::snprintf(code.data(), code.size(), "0x%08lX", static_cast<unsigned long>(result));
  if (message.empty()) return std::string("error ") + code.data();
  return message + " (" + code.data() + ")";
}

}  // namespace corvell::desktop
