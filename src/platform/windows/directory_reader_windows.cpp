#include <windows.h>

#include "platform/directory_reader.h"
#include "platform/windows/file_info.h"
#include "platform/windows/wide_text.h"

namespace corvell::platform {

// One listing with FindFirstFileExW (basic information, large fetches). The listing gives each
// entry's kind, size, times and attributes, so asking for an entry's metadata costs no call.
struct DirectoryReader::Handle {
  std::wstring folder;  // extended form, no trailing separator but on a root
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool pending = false;  // `data` holds an entry not yet handed out
  bool ended = false;
  // The entry most recently handed out, whose metadata the listing already gave.
  std::wstring last_name;
  WIN32_FIND_DATAW last{};

  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
  }
};

namespace {

std::wstring child_path(const std::wstring& folder, std::wstring_view name) {
  std::wstring path = folder;
  if (path.empty() || path.back() != L'\\') path.push_back(L'\\');
  path.append(name);
  return path;
}

OsResult<std::unique_ptr<DirectoryReader::Handle>> open_listing(std::wstring folder) {
  auto handle = std::make_unique<DirectoryReader::Handle>();
  const std::wstring pattern = child_path(folder, L"*");
  handle->folder = std::move(folder);
  handle->find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &handle->data,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (handle->find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND)
      return std::unexpected(os_error_from_code(static_cast<int>(error)));
    handle->ended = true;  // an empty folder (a drive root may have no "." entry)
    return handle;
  }
  handle->pending = true;
  return handle;
}

bool is_dot_or_dot_dot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

}  // namespace

DirectoryReader::DirectoryReader(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
DirectoryReader::DirectoryReader(DirectoryReader&&) noexcept = default;
DirectoryReader& DirectoryReader::operator=(DirectoryReader&&) noexcept = default;
DirectoryReader::~DirectoryReader() = default;

OsResult<DirectoryReader> DirectoryReader::open(const std::filesystem::path& path) {
  const std::wstring folder = extended_path(path);
  // A listing would follow a link at the path; a folder must be a folder and the path must
  // reach it.
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_os_error());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::unexpected(os_error_from_code(ERROR_DIRECTORY));
  }
  auto handle = open_listing(folder);
  if (!handle) return std::unexpected(handle.error());
  return DirectoryReader(std::move(*handle));
}

std::optional<OsResult<DirectoryEntry>> DirectoryReader::next() {
  Handle& h = *handle_;
  while (!h.ended) {
    if (!h.pending) {
      if (!::FindNextFileW(h.find, &h.data)) {
        h.ended = true;
        const DWORD error = ::GetLastError();
        if (error != ERROR_NO_MORE_FILES)
          return std::unexpected(os_error_from_code(static_cast<int>(error)));
        return std::nullopt;
      }
    }
    h.pending = false;
    if (is_dot_or_dot_dot(h.data.cFileName)) continue;
    h.last = h.data;
    h.last_name = h.data.cFileName;
    return DirectoryEntry{h.last_name, entry_kind_of(h.data.dwFileAttributes)};
  }
  return std::nullopt;
}

OsResult<Metadata> DirectoryReader::entry_metadata(const DirectoryEntry& entry) const {
  const Handle& h = *handle_;
  if (entry.name == h.last_name) {
    return metadata_of(h.last.dwFileAttributes, h.last.nFileSizeHigh, h.last.nFileSizeLow,
                       h.last.ftLastWriteTime);
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const std::wstring path = child_path(h.folder, entry.name);
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    return std::unexpected(last_os_error());
  }
  return metadata_of(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                     data.ftLastWriteTime);
}

OsResult<DirectoryReader> DirectoryReader::open_child(const DirectoryEntry& entry) const {
  const std::wstring path = child_path(handle_->folder, entry.name);
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_os_error());
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return std::unexpected(os_error_from_code(ERROR_CANT_RESOLVE_FILENAME));  // never followed
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::unexpected(os_error_from_code(ERROR_DIRECTORY));
  }
  auto handle = open_listing(path);
  if (!handle) return std::unexpected(handle.error());
  return DirectoryReader(std::move(*handle));
}

}  // namespace corvell::platform
