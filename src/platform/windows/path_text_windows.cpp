#include "platform/path_text.h"
#include "platform/windows/wide_text.h"

namespace corvell::platform {

std::string path_text(const std::filesystem::path& path) {
  return utf8_from_wide(path.native());
}

std::string native_name_text(NativeStringView name) {
  return utf8_from_wide(name);
}

// NTFS and the other Windows file systems compare names without regard to case.
bool names_differ_by_case() {
  return false;
}

// A path sent in the extended form ("\\?\C:\..." or "\\?\UNC\server\...") names what its plain
// form names: the platform layer adds the prefix again for every system call, taking the names
// as they stand. Other "\\?\" forms (a volume's GUID path) are kept as they are.
std::filesystem::path path_from_text(std::string_view text) {
  std::wstring wide = wide_from_utf8(text);
  const std::wstring_view view(wide);
  const bool drive =
      view.size() >= 7 && view.starts_with(L"\\\\?\\") && view[5] == L':' &&
      ((view[4] >= L'A' && view[4] <= L'Z') || (view[4] >= L'a' && view[4] <= L'z')) &&
      view[6] == L'\\';
  const bool share =
      view.size() > 8 && (view.starts_with(L"\\\\?\\UNC\\") || view.starts_with(L"\\\\?\\unc\\"));
  if (drive) return std::filesystem::path(wide.substr(4));
  if (share) return std::filesystem::path(L"\\\\" + wide.substr(8));
  return std::filesystem::path(std::move(wide));
}

}  // namespace corvell::platform
