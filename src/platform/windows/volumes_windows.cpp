#include <windows.h>

#include "platform/volumes.h"

namespace corvell::platform {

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

}  // namespace corvell::platform
