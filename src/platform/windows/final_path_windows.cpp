/*
 * Asks the system for the path of an open handle and checks that this path leads back to the same
 * entry. canonical_path calls the two in that order and keeps the given names when the check
 * fails.
 */
#include "platform/windows/final_path.h"
#include "platform/windows/owned_handle.h"

namespace corvell::platform {
namespace {

OsResult<BY_HANDLE_FILE_INFORMATION> identity_of(HANDLE entry) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(entry, &info)) return fail();
  return info;
}

}  // namespace

OsResult<std::wstring> final_path_of(HANDLE entry) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(entry, path.data(), static_cast<DWORD>(path.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return fail();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    // A path of 300 characters does not fit the first 260: the call returns 301, the buffer grows
    // to that, and the next pass returns 300, which ends the loop.
    path.resize(length);  // too small: `length` is the size needed
  }
}

bool final_path_names(HANDLE entry, const std::wstring& final_path) {
  const OwnedHandle again(::CreateFileW(final_path.c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
  // A path that cannot be opened counts as a mismatch, not as an error.
  if (!again.valid()) return false;
  const auto opened = identity_of(entry);
  const auto named = identity_of(again.get());
  return opened && named && opened->dwVolumeSerialNumber == named->dwVolumeSerialNumber &&
         opened->nFileIndexHigh == named->nFileIndexHigh &&
         opened->nFileIndexLow == named->nFileIndexLow;
}

}  // namespace corvell::platform
