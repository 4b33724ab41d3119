#include <windows.h>
// clang-format off
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/windows/file_info.h"
#include "platform/windows/final_path.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_text.h"

namespace corvell::platform {
namespace {

// Opens an entry to read its attributes; folders too. Links are followed unless `own_entry`.
OwnedHandle open_for_attributes(const std::wstring& path, bool own_entry) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (own_entry) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return OwnedHandle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                   OPEN_EXISTING, flags, nullptr));
}

// Clears the read-only attribute of an entry, which stops its removal.
void clear_read_only(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
  DWORD kept = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (kept == 0) kept = FILE_ATTRIBUTE_NORMAL;
  ::SetFileAttributesW(path.c_str(), kept);
}

// Removes a file or a link (a link to a folder is itself a folder entry), read-only ones too.
OsResult<void> remove_entry(const std::wstring& path, DWORD attributes) {
  const bool folder_entry = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const auto remove = [&] {
    return folder_entry ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
  };
  if (remove()) return {};
  const DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    clear_read_only(path, attributes);
    if (remove()) return {};
    return fail();
  }
  return fail_with(error);
}

// The entries of a folder (given in extended form) with their attributes; the listing is closed
// before anything below it is opened, so a removal holds no handle per level.
OsResult<std::vector<std::pair<std::wstring, DWORD>>> list_entries(const std::wstring& folder) {
  std::vector<std::pair<std::wstring, DWORD>> entries;
  WIN32_FIND_DATAW data{};
  const std::wstring pattern = folder + L"\\*";
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
    return fail();
  }
  struct Closer {
    HANDLE find;
    ~Closer() { ::FindClose(find); }
  } closer{find};
  do {
    const std::wstring_view name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    entries.emplace_back(std::wstring(name), data.dwFileAttributes);
  } while (::FindNextFileW(find, &data));
  if (::GetLastError() != ERROR_NO_MORE_FILES) return fail();
  return entries;
}

// Removes everything inside a folder (given in extended form), never following a link.
OsResult<void> remove_contents(const std::wstring& folder) {
  auto entries = list_entries(folder);
  if (!entries) return std::unexpected(entries.error());
  for (const auto& [name, listed] : *entries) {
    const std::wstring path = folder + L"\\" + name;
    const DWORD attributes = listed;
    const bool plain_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                              (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (plain_folder) {
      if (auto inner = remove_contents(path); !inner) {
        if (error_kind(inner.error()) != ErrorKind::not_found) return inner;
      }
    }
    if (auto removed = remove_entry(path, attributes); !removed) {
      if (error_kind(removed.error()) != ErrorKind::not_found) return removed;
    }
  }
  return {};
}

// Reads an entry's metadata through a handle. An entry the system keeps from being opened even
// for its attributes (a paging file) is described from its attributes alone: no identity, and
// its length stands in for its allocation.
OsResult<Metadata> metadata_of_path(const std::filesystem::path& path, bool own_entry) {
  const std::wstring full = extended_path(path);
  const OwnedHandle file = open_for_attributes(full, own_entry);
  if (file.valid()) return metadata_of_handle(file.get());
  const DWORD error = ::GetLastError();
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (error != ERROR_SHARING_VIOLATION ||
      !::GetFileAttributesExW(full.c_str(), GetFileExInfoStandard, &data)) {
    return fail_with(error);
  }
  Metadata result;
  result.kind = file_kind_of(data.dwFileAttributes);
  if (result.kind == FileKind::file) {
    result.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  result.modified = file_time_of(data.ftLastWriteTime);
  result.allocated = result.size;
  return result;
}

}  // namespace

OsResult<Metadata> metadata(const std::filesystem::path& path) {
  return metadata_of_path(path, false);
}

OsResult<Metadata> link_metadata(const std::filesystem::path& path) {
  return metadata_of_path(path, true);
}

OsResult<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  const OwnedHandle file = open_for_attributes(extended_path(path), false);
  if (!file.valid()) return fail();
  auto final_path = final_path_of(file.get());
  if (!final_path) return std::unexpected(final_path.error());
  // The final path must name the entry that was opened; where it does not, the names as given
  // are kept, never a form that names something else.
  if (final_path_names(file.get(), *final_path)) {
    return without_extended_prefix(std::move(*final_path));
  }
  return without_extended_prefix(extended_path(path));
}

OsResult<void> create_directory(const std::filesystem::path& path) {
  if (!::CreateDirectoryW(extended_path(path).c_str(), nullptr)) return fail();
  return {};
}

OsResult<void> create_directories(const std::filesystem::path& path) {
  const std::wstring full = extended_path(path);
  if (::CreateDirectoryW(full.c_str(), nullptr)) return {};
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS) {
    const DWORD attributes = ::GetFileAttributesW(full.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return {};
    }
    return fail_with(error);
  }
  if (error != ERROR_PATH_NOT_FOUND) return fail_with(error);
  const std::filesystem::path folder(full);
  const auto parent = folder.parent_path();
  if (parent.empty() || parent == folder) return fail_with(error);
  if (auto made = platform::create_directories(parent); !made) return made;
  if (!::CreateDirectoryW(full.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return fail();
  }
  return {};
}

OsResult<void> rename_no_replace(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
  // No MOVEFILE_REPLACE_EXISTING: an existing destination is refused. No MOVEFILE_COPY_ALLOWED:
  // another volume fails with the system's error and nothing is copied.
  if (!::MoveFileExW(extended_path(from).c_str(), extended_path(to).c_str(), 0)) return fail();
  return {};
}

ReadResult<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  // Folders open too, so that one is refused as not a regular file, as on every platform.
  const OwnedHandle file(::CreateFileW(extended_path(path).c_str(), GENERIC_READ, kShareAll,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                       nullptr));
  if (!file.valid()) {
    return std::unexpected(ReadError{ReadError::Reason::system, last_os_error(), 0});
  }
  return read_regular(file.get(), max_bytes);
}

OsResult<void> write_file(const std::filesystem::path& path, std::string_view bytes) {
  OwnedHandle file(::CreateFileW(extended_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail();
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return fail();
    bytes.remove_prefix(written);
  }
  if (!::CloseHandle(file.release())) return fail();
  return {};
}

OsResult<void> remove_file(const std::filesystem::path& path) {
  const std::wstring full = extended_path(path);
  const DWORD attributes = ::GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return fail_with(ERROR_ACCESS_DENIED);  // a folder is not a file, as DeleteFileW says
  }
  return remove_entry(full, attributes);
}

OsResult<void> remove_tree(const std::filesystem::path& path) {
  const std::wstring full = extended_path(path);
  const DWORD attributes = ::GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail();
  const bool plain_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  if (plain_folder) {
    if (auto contents = remove_contents(full); !contents) return contents;
  }
  return remove_entry(full, attributes);
}

OsResult<void> random_bytes(std::span<std::byte> out) {
  while (!out.empty()) {
    const auto chunk = static_cast<ULONG>(std::min<std::size_t>(out.size(), 1U << 30));
    const NTSTATUS status = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), chunk,
                                              BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) return fail_with(ERROR_GEN_FAILURE);
    out = out.subspan(chunk);
  }
  return {};
}

}  // namespace corvell::platform
