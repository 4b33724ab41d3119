#include <windows.h>

#include <cstdint>
#include <memory>

#include "platform/directory_reader.h"
#include "platform/windows/file_info.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_text.h"

namespace corvell::platform {

// One listing read in batches with GetFileInformationByHandleEx (FileIdBothDirectoryInfo) from
// the open folder. Each line of it carries the entry's kind, length, allocation, times,
// attributes and file id, so an entry's metadata costs no further call.
struct DirectoryReader::Handle {
  static constexpr std::size_t kBufferBytes = 64 * 1024;

  std::wstring folder;  // extended form, no trailing separator but on a root
  OwnedHandle directory;
  std::uint64_t volume = 0;  // the folder's volume serial number, shared by its entries
  std::unique_ptr<std::uint64_t[]> buffer = std::make_unique<std::uint64_t[]>(kBufferBytes / 8);
  const FILE_ID_BOTH_DIR_INFO* current = nullptr;  // the next line to hand out, if any
  bool ended = false;
};

namespace {

std::wstring child_path(const std::wstring& folder, std::wstring_view name) {
  std::wstring path = folder;
  if (path.empty() || path.back() != L'\\') path.push_back(L'\\');
  path.append(name);
  return path;
}

// Opens a folder for listing. With `own_entry`, a link at the path is opened as the link itself
// and refused, never followed.
OsResult<std::unique_ptr<DirectoryReader::Handle>> open_listing(std::wstring folder,
                                                                bool own_entry) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (own_entry) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  OwnedHandle directory(::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                      kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!directory.valid()) return fail();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(directory.get(), &info)) return fail();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && own_entry) {
    return fail_with(ERROR_CANT_RESOLVE_FILENAME);  // a link is never followed
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return fail_with(ERROR_DIRECTORY);
  auto handle = std::make_unique<DirectoryReader::Handle>();
  handle->folder = std::move(folder);
  handle->directory = std::move(directory);
  handle->volume = info.dwVolumeSerialNumber;
  return handle;
}

bool is_dot_or_dot_dot(std::wstring_view name) {
  return name == L"." || name == L"..";
}

}  // namespace

DirectoryReader::DirectoryReader(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
DirectoryReader::DirectoryReader(DirectoryReader&&) noexcept = default;
DirectoryReader& DirectoryReader::operator=(DirectoryReader&&) noexcept = default;
DirectoryReader::~DirectoryReader() = default;

OsResult<DirectoryReader> DirectoryReader::open(const std::filesystem::path& path) {
  auto handle = open_listing(extended_path(path), false);
  if (!handle) return std::unexpected(handle.error());
  return DirectoryReader(std::move(*handle));
}

std::optional<OsResult<DirectoryEntry>> DirectoryReader::next() {
  Handle& h = *handle_;
  while (!h.ended) {
    if (h.current == nullptr) {
      if (!::GetFileInformationByHandleEx(h.directory.get(), FileIdBothDirectoryInfo,
                                          h.buffer.get(), Handle::kBufferBytes)) {
        h.ended = true;
        const DWORD error = ::GetLastError();
        if (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND) return std::nullopt;
        return fail_with(error);
      }
      h.current = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(h.buffer.get());
    }
    const FILE_ID_BOTH_DIR_INFO& line = *h.current;
    h.current = line.NextEntryOffset == 0
                    ? nullptr
                    : reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(
                          reinterpret_cast<const std::byte*>(h.current) + line.NextEntryOffset);
    const std::wstring_view name(line.FileName, line.FileNameLength / sizeof(wchar_t));
    if (is_dot_or_dot_dot(name)) continue;
    return DirectoryEntry{std::wstring(name), entry_kind_of(line.FileAttributes),
                          metadata_of_listing(line, h.volume)};
  }
  return std::nullopt;
}

OsResult<Metadata> DirectoryReader::entry_metadata(const DirectoryEntry& entry) const {
  if (entry.listed) return *entry.listed;
  return link_metadata(child_path(handle_->folder, entry.name));
}

OsResult<DirectoryReader> DirectoryReader::open_child(const DirectoryEntry& entry) const {
  auto handle = open_listing(child_path(handle_->folder, entry.name), true);
  if (!handle) return std::unexpected(handle.error());
  return DirectoryReader(std::move(*handle));
}

bool DirectoryReader::holds(const std::filesystem::path::string_type& relative) const {
  return metadata(child_path(handle_->folder, relative)).has_value();
}

}  // namespace corvell::platform
