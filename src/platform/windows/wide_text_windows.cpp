/*
 * Carries text and paths between the program's UTF-8 and the system's UTF-16. Towards UTF-8 a loop
 * joins surrogate pairs itself; towards UTF-16 the text is checked, repaired if need be, and then
 * converted by the system. Error messages pass through the first of these conversions. The path
 * functions are counterparts: one makes a path absolute and normal and adds the extended prefix,
 * the other takes the prefix off.
 */
#include <windows.h>

#include <algorithm>
#include <vector>

#include "common/unicode.h"
#include "platform/windows/wide_text.h"

namespace corvell::platform {
namespace {

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kExtendedUncPrefix = L"\\\\?\\UNC\\";

bool is_high_surrogate(wchar_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low_surrogate(wchar_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::string utf8_from_wide(std::wstring_view wide) {
  std::string out;
  // Room for the longest result (three bytes per unit), so that no partial copy of the text (a
  // key) is left behind in released memory.
  out.reserve(wide.size() * 3);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    if (is_high_surrogate(c) && i + 1 < wide.size() && is_low_surrogate(wide[i + 1])) {
      // Each half carries ten bits. For D83D DE00 the high half gives 3D shifted to F400, the low
      // half 200, and with 10000 added the result is 1F600.
      const char32_t code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                            (static_cast<char32_t>(wide[i + 1]) - 0xDC00);
      append_utf8(code, out);
      // Steps over the low half, which would otherwise be met again as an unpaired surrogate.
      ++i;
    } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
      append_utf8(0xFFFD, out);
    } else {
      append_utf8(static_cast<char32_t>(c), out);
    }
  }
  return out;
}

std::wstring wide_from_utf8(std::string_view utf8) {
  // Declared outside the block because utf8 may go on to view it until the conversion is done.
  std::string repaired;
  if (!is_valid_utf8(utf8)) {
    repaired = sanitize_utf8(utf8);
    utf8 = repaired;
  }
  // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  // The first call only counts the units, the second fills them in. With an explicit length no
  // terminator is counted or written.
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  }
  return out;
}

// Follows the same pairing rule as utf8_from_wide, so it returns false exactly when that function
// would put U+FFFD in place of a surrogate.
bool is_valid_utf16(std::wstring_view wide) {
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (is_high_surrogate(wide[i]) && i + 1 < wide.size() && is_low_surrogate(wide[i + 1])) {
      ++i;
    } else if (is_high_surrogate(wide[i]) || is_low_surrogate(wide[i])) {
      return false;
    }
  }
  return true;
}

std::string system_message(unsigned long code, const wchar_t* module) {
  // No arguments are passed, so placeholders such as %1 must be left in the text rather than
  // filled in.
  constexpr DWORD kFlags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t* buffer = nullptr;
  DWORD length = 0;
  // GetModuleHandleW does not load anything: a module that is not already loaded gives null, and
  // the lookup goes to the system's table.
  if (HMODULE loaded = module != nullptr ? ::GetModuleHandleW(module) : nullptr) {
    // With the allocate flag the system stores a pointer to its own buffer, so the address of
    // buffer is passed in place of a buffer, hence the cast.
    length = ::FormatMessageW(kFlags | FORMAT_MESSAGE_FROM_HMODULE, loaded, code, 0,
                              reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  }
  if (length == 0) {
    if (buffer != nullptr) ::LocalFree(buffer);
    buffer = nullptr;
    length =
        ::FormatMessageW(kFlags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  }
  std::string text;
  if (length > 0 && buffer != nullptr) text = utf8_from_wide(std::wstring_view(buffer, length));
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  return text;
}

std::wstring extended_path(const std::filesystem::path& path) {
  std::wstring text = path.native();
  // A path already in extended form is returned untouched, so calling this twice does no harm.
  if (text.starts_with(kExtendedPrefix)) return text;
  std::replace(text.begin(), text.end(), L'/', L'\\');
  std::filesystem::path absolute(text);
  // "C:\x" has both parts; "C:x" lacks the root directory and "\x" the root name, so these two
  // still depend on the current folder or drive.
  if (!absolute.has_root_directory() || !absolute.has_root_name()) {
    // Relative, or relative to a drive's current folder: the system's own rules make it
    // absolute (only here may it touch the names).
    const DWORD size = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (size > 0) {
      std::wstring full(size, L'\0');
      const DWORD written = ::GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
      // The size asked for counts the terminator, the length written does not, so success is
      // always the smaller number. On failure the path goes on as it was.
      if (written > 0 && written < size) {
        full.resize(written);
        absolute = std::filesystem::path(full);
      }
    }
  }
  std::wstring normal = absolute.lexically_normal().native();
  // The root's length limits the trimming below: "C:\a\" loses its last backslash, "C:\" keeps it.
  const std::size_t root_length = absolute.root_path().native().size();
  while (normal.size() > root_length && normal.back() == L'\\') normal.pop_back();
  // A share drops its two leading backslashes: "\\server\share" becomes "\\?\UNC\server\share".
  if (normal.starts_with(L"\\\\")) return std::wstring(kExtendedUncPrefix) + normal.substr(2);
  return std::wstring(kExtendedPrefix) + normal;
}

std::filesystem::path without_extended_prefix(std::wstring path) {
  // Tested first because it begins with the plain prefix too; the other order would leave
  // "UNC\server\share".
  if (path.starts_with(kExtendedUncPrefix)) {
    return std::filesystem::path(L"\\\\" + path.substr(kExtendedUncPrefix.size()));
  }
  if (path.starts_with(kExtendedPrefix)) path.erase(0, kExtendedPrefix.size());
  return std::filesystem::path(std::move(path));
}

}  // namespace corvell::platform
