/*
 * Runs one modal folder dialog through to a UTF-8 path. Each step needs the one before it, so a
 * failed creation, display or result lookup ends the call with nullopt.
 */
#include "host/desktop/win32_folder_picker.h"

#include <shobjidl.h>
#include <wrl/client.h>

#include "host/desktop/win32_text.h"

namespace corvell::desktop {

std::optional<std::string> pick_folder(HWND owner, const std::string& title) {
  Microsoft::WRL::ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog)))) {
    return std::nullopt;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Adding to the options just read keeps the dialog's defaults. FOS_FORCEFILESYSTEM limits the
  // choice to items with a file system path, which SIGDN_FILESYSPATH needs below.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST |
                     FOS_NOCHANGEDIR);
  if (!title.empty()) dialog->SetTitle(to_wide(title).c_str());
  // Cancelling answers HRESULT_FROM_WIN32(ERROR_CANCELLED); any failure counts as no choice.
  if (FAILED(dialog->Show(owner))) return std::nullopt;
  Microsoft::WRL::ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(&item))) return std::nullopt;
  wchar_t* path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) {
    return std::nullopt;
  }
  std::string chosen = to_utf8(path);
  CoTaskMemFree(path);
  return chosen;
}

}  // namespace corvell::desktop
