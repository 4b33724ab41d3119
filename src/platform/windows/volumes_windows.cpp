#include <windows.h>

#include <string_view>

#include "platform/volumes.h"

namespace corvell::platform {
namespace {

// Whether a drive shows the whole host file system, as Wine's Z: does: Wine alone exports
// wine_get_unix_file_name, which names the host folder behind a drive.
bool is_host_root(const wchar_t* root) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return false;
  const auto unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (unix_name == nullptr) return false;
  char* name = unix_name(root);
  if (name == nullptr) return false;
  std::string_view text(name);
  while (!text.empty() && (text.back() == '/' || text.back() == '.')) text.remove_suffix(1);
  const bool host_root = text.empty();
  ::HeapFree(::GetProcessHeap(), 0, name);
  return host_root;
}

}  // namespace

std::vector<VolumeInfo> list_volumes() {
  std::vector<VolumeInfo> volumes;
  const DWORD drives = ::GetLogicalDrives();
  for (int letter = 0; letter < 26; ++letter) {
    if ((drives & (DWORD{1} << letter)) == 0) continue;
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + letter), L':', L'\\', L'\0'};
    const UINT type = ::GetDriveTypeW(root);
    if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE) continue;  // no network, CD or RAM disk
    ULARGE_INTEGER available_to_caller{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free_bytes{};
    if (!::GetDiskFreeSpaceExW(root, &available_to_caller, &total, &free_bytes)) continue;
    volumes.push_back(VolumeInfo{std::filesystem::path(root), total.QuadPart, free_bytes.QuadPart});
  }
  return volumes;
}

std::vector<std::filesystem::path> project_volumes() {
  std::vector<std::filesystem::path> tops;
  // Every letter is asked (a letter with no drive is no root folder): Wine's drive mask misses a
  // drive mapped after its server started.
  for (int letter = 0; letter < 26; ++letter) {
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + letter), L':', L'\\', L'\0'};
    const UINT type = ::GetDriveTypeW(root);
    if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE) continue;
    DWORD flags = 0;
    if (!::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) ||
        (flags & FILE_READ_ONLY_VOLUME) != 0 || is_host_root(root)) {
      continue;
    }
    tops.emplace_back(root);
  }
  return tops;
}

}  // namespace corvell::platform
