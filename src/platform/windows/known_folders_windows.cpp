/*
 * Looks up the current user's standard folders through the Windows shell. The public functions
 * choose a folder id and share one helper, which turns the shell's answer into a path. The two
 * application data lookups pass a failure's text on, while user_folder drops it and gives no
 * value.
 */
#include <windows.h>
// clang-format off
#include <initguid.h>
#include <knownfolders.h>
// clang-format on
#include <shlobj.h>

#include "platform/known_folders.h"
#include "platform/os_error.h"
#include "platform/windows/wide_text.h"

namespace corvell::platform {
namespace {

std::expected<std::filesystem::path, std::string> known_folder(const KNOWNFOLDERID& id) {
  wchar_t* folder = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder);
  if (FAILED(result) || folder == nullptr) {
    if (folder != nullptr) ::CoTaskMemFree(folder);
    return std::unexpected(os_error_from_code(static_cast<int>(result)).message);
  }
  // The path takes its own copy of the text, so the shell's buffer, which the caller has to free,
  // can go right after.
  std::filesystem::path path(folder);
  ::CoTaskMemFree(folder);
  return path;
}

}  // namespace

std::expected<std::filesystem::path, std::string> roaming_app_data_folder() {
  return known_folder(FOLDERID_RoamingAppData);
}

std::expected<std::filesystem::path, std::string> local_app_data_folder() {
  return known_folder(FOLDERID_LocalAppData);
}

std::optional<std::filesystem::path> user_folder(UserFolder folder) {
  // Stays in use for a value that matches no case below, so the pointer is never null.
  const KNOWNFOLDERID* id = &FOLDERID_Documents;
  switch (folder) {
    case UserFolder::documents:
      id = &FOLDERID_Documents;
      break;
    case UserFolder::desktop:
      id = &FOLDERID_Desktop;
      break;
    case UserFolder::downloads:
      id = &FOLDERID_Downloads;
      break;
    case UserFolder::videos:
      id = &FOLDERID_Videos;
      break;
    case UserFolder::profile:
      id = &FOLDERID_Profile;
      break;
  }
  auto path = known_folder(*id);
  if (!path) return std::nullopt;
  return std::move(*path);
}

}  // namespace corvell::platform
