// Folders held open by handle. Each operation names one entry of the folder and opens it with
// FILE_FLAG_OPEN_REPARSE_POINT, so a link or junction there is refused or handled as the link
// itself. The entry is reached through the folder's final path, the system's own name for the
// held folder at the time of the operation (a held folder can still be moved away).

#include <windows.h>

#include "platform/directory_handle.h"
#include "platform/windows/final_path.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_text.h"

namespace corvell::platform {
namespace {

OwnedHandle open_entry(const std::wstring& path, DWORD access, bool own_entry) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (own_entry) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return OwnedHandle(
      ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
}

// Whether a single component names one entry of a folder.
bool is_single_component(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." &&
         name.find_first_of(L"\\/") == std::wstring::npos;
}

// Whether two extended paths are the same text, letters compared without case.
bool same_path_text(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

OsResult<FileIdentity> identity_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return fail();
  return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

}  // namespace

struct DirectoryHandle::Handle {
  OwnedHandle folder;
  std::wstring path;  // the folder's final path when it was opened, extended form
  // False where the system's final path names something else (see hold_folder): the folder is
  // then reached by `path` alone.
  bool final_names_it = true;

  // The child's path below the folder's final path as the system names the held folder now, so
  // a folder moved away after it was opened (and whatever took its old name) is never confused
  // with it.
  [[nodiscard]] OsResult<std::wstring> child(const std::filesystem::path& name) const {
    const std::wstring& text = name.native();
    if (!is_single_component(text)) return fail_with(ERROR_INVALID_NAME);
    if (!final_names_it) return path + (path.back() == L'\\' ? L"" : L"\\") + text;
    auto now = final_path_of(folder.get());
    // Wine answers ERROR_MORE_DATA for a final path over MAX_PATH characters (see hold_folder).
    if (!now && now.error().code != ERROR_MORE_DATA) return std::unexpected(now.error());
    std::wstring full = now ? std::move(*now) : path;
    if (full.back() != L'\\') full.push_back(L'\\');
    return full + text;
  }
};

struct FileLock::Handle {
  OwnedHandle file;
};

namespace {

OsResult<std::unique_ptr<DirectoryHandle::Handle>> hold_folder(const std::wstring& path,
                                                               bool own_entry) {
  auto folder =
      open_entry(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, own_entry);
  if (!folder.valid()) return fail();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(folder.get(), &info)) return fail();
  if (own_entry && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return fail_with(ERROR_CANT_RESOLVE_FILENAME);  // a link: never followed
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return fail_with(ERROR_DIRECTORY);
  auto final_path = final_path_of(folder.get());
  if (!final_path) {
    // Wine answers ERROR_MORE_DATA for a final path over MAX_PATH characters whatever the
    // buffer. A folder opened as itself (no link at it, its parent reached the same way) is
    // named by the path it was opened with as well.
    if (!own_entry || final_path.error().code != ERROR_MORE_DATA) {
      return std::unexpected(final_path.error());
    }
    final_path = path;
  }
  // Where the system's name differs from the one opened (case, short names, a followed link),
  // it must name the same folder. Some systems (Wine) drop a trailing dot or space of a name
  // there; such a folder is then reached by the names it was opened with, never re-asked.
  bool final_names_it = true;
  if (!same_path_text(*final_path, path)) {
    final_names_it = final_path_names(folder.get(), *final_path);
    if (!final_names_it) final_path = path;
  }
  auto handle = std::make_unique<DirectoryHandle::Handle>();
  handle->folder = std::move(folder);
  handle->path = std::move(*final_path);
  handle->final_names_it = final_names_it;
  return handle;
}

}  // namespace

DirectoryHandle::DirectoryHandle(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
DirectoryHandle::DirectoryHandle(DirectoryHandle&&) noexcept = default;
DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&&) noexcept = default;
DirectoryHandle::~DirectoryHandle() = default;

OsResult<DirectoryHandle> DirectoryHandle::open(const std::filesystem::path& path) {
  auto handle = hold_folder(extended_path(path), false);
  if (!handle) return std::unexpected(handle.error());
  return DirectoryHandle(std::move(*handle));
}

OsResult<DirectoryHandle> DirectoryHandle::open_no_links(const std::filesystem::path& path) {
  if (!path.is_absolute()) return fail_with(ERROR_BAD_PATHNAME);
  for (const auto& part : path.relative_path()) {
    if (part == L"." || part == L"..") return fail_with(ERROR_BAD_PATHNAME);
  }
  // Each folder on the way, from the root, is opened as itself and refused when it is a link.
  auto current = hold_folder(extended_path(path.root_path()), false);
  if (!current) return std::unexpected(current.error());
  DirectoryHandle folder(std::move(*current));
  for (const auto& part : path.relative_path()) {
    if (part.empty()) continue;
    auto next = folder.open_child(part);
    if (!next) return std::unexpected(next.error());
    folder = std::move(*next);
  }
  return folder;
}

OsResult<FileIdentity> DirectoryHandle::identity() const {
  return identity_of(handle_->folder.get());
}

OsResult<std::filesystem::path> DirectoryHandle::final_path() const {
  auto now = final_path_of(handle_->folder.get());
  if (!now) return std::unexpected(now.error());
  return without_extended_prefix(std::move(*now));
}

OsResult<std::filesystem::path> DirectoryHandle::stored_child_path(
    const std::filesystem::path& name) const {
  auto child = handle_->child(name);
  if (!child) return std::unexpected(child.error());
  // The folder's listing names the entry as it was created, whatever case or short name asked.
  WIN32_FIND_DATAW data{};
  const HANDLE find =
      ::FindFirstFileExW(child->c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return fail();
  ::FindClose(find);
  auto folder = child->substr(0, child->size() - name.native().size());
  return without_extended_prefix(std::move(folder) + data.cFileName);
}

OsResult<DirectoryHandle> DirectoryHandle::open_child(const std::filesystem::path& name) const {
  auto child = handle_->child(name);
  if (!child) return std::unexpected(child.error());
  auto handle = hold_folder(*child, true);
  if (!handle) return std::unexpected(handle.error());
  return DirectoryHandle(std::move(*handle));
}

OsResult<void> DirectoryHandle::create_child_directory(const std::filesystem::path& name) const {
  auto child = handle_->child(name);
  if (!child) return std::unexpected(child.error());
  if (!::CreateDirectoryW(child->c_str(), nullptr)) return fail();
  return {};
}

OsResult<Metadata> DirectoryHandle::child_metadata(const std::filesystem::path& name) const {
  auto child = handle_->child(name);
  if (!child) return std::unexpected(child.error());
  return link_metadata(std::filesystem::path(*child));
}

OsResult<FileIdentity> DirectoryHandle::child_identity(const std::filesystem::path& name) const {
  auto child = handle_->child(name);
  if (!child) return std::unexpected(child.error());
  const auto entry = open_entry(*child, FILE_READ_ATTRIBUTES, true);
  if (!entry.valid()) return fail();
  return identity_of(entry.get());
}

OsResult<DirectoryHandle::ChildStatus> DirectoryHandle::child_status(
    const std::filesystem::path& name) const {
  auto identity = child_identity(name);
  if (!identity) return std::unexpected(identity.error());
  auto metadata = child_metadata(name);
  if (!metadata) return std::unexpected(metadata.error());
  return ChildStatus{std::move(*metadata), *identity};
}

ReadResult<std::string> DirectoryHandle::read_child_file(const std::filesystem::path& name,
                                                         std::uint64_t max_bytes) const {
  const auto system_failure = [](OsError error) {
    return std::unexpected(ReadError{ReadError::Reason::system, std::move(error), 0});
  };
  auto child = handle_->child(name);
  if (!child) return system_failure(child.error());
  const auto file = open_entry(*child, GENERIC_READ, true);
  if (!file.valid()) return system_failure(last_os_error());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return system_failure(last_os_error());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return system_failure(os_error_from_code(ERROR_CANT_RESOLVE_FILENAME));
  }
  return read_regular(file.get(), max_bytes);
}

// The folder is opened (never through a link) for the read; the look goes by the entry's path,
// so it costs one call.
ReadResult<std::string> DirectoryHandle::read_file_in_child(const std::filesystem::path& folder,
                                                            const std::filesystem::path& name,
                                                            std::uint64_t max_bytes) const {
  auto child = open_child(folder);
  if (!child) return std::unexpected(ReadError{ReadError::Reason::system, child.error(), 0});
  return child->read_child_file(name, max_bytes);
}

OsResult<Metadata> DirectoryHandle::metadata_in_child(const std::filesystem::path& folder,
                                                      const std::filesystem::path& name) const {
  auto child = handle_->child(folder);
  if (!child) return std::unexpected(child.error());
  if (!is_single_component(name.native())) return fail_with(ERROR_INVALID_NAME);
  return link_metadata(std::filesystem::path(*child + L"\\" + name.native()));
}

OsResult<void> DirectoryHandle::write_new_file(const std::filesystem::path& name,
                                               std::string_view bytes) const {
  auto child = handle_->child(name);
  if (!child) return std::unexpected(child.error());
  OwnedHandle file(::CreateFileW(child->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail();
  const auto abandon = [&]() -> std::unexpected<OsError> {
    auto error = last_os_error();
    ::CloseHandle(file.release());
    ::DeleteFileW(child->c_str());
    return std::unexpected(std::move(error));
  };
  while (!bytes.empty()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return abandon();
    bytes.remove_prefix(written);
  }
  // Each new file reaches the disk before it is closed (flush_volume needs no rights then).
  if (!::FlushFileBuffers(file.get())) return abandon();
  if (!::CloseHandle(file.release())) return fail();
  return {};
}

OsResult<void> DirectoryHandle::rename_child(const std::filesystem::path& name,
                                             const DirectoryHandle& to_folder,
                                             const std::filesystem::path& to_name) const {
  auto from = handle_->child(name);
  if (!from) return std::unexpected(from.error());
  auto to = to_folder.handle_->child(to_name);
  if (!to) return std::unexpected(to.error());
  // No MOVEFILE_REPLACE_EXISTING and no MOVEFILE_COPY_ALLOWED; a link is renamed as itself.
  if (!::MoveFileExW(from->c_str(), to->c_str(), 0)) return fail();
  return {};
}

OsResult<void> DirectoryHandle::replace_child_file(const std::filesystem::path& name,
                                                   const std::filesystem::path& to_name) const {
  auto from = handle_->child(name);
  if (!from) return std::unexpected(from.error());
  auto to = handle_->child(to_name);
  if (!to) return std::unexpected(to.error());
  if (!::MoveFileExW(from->c_str(), to->c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail();
  }
  return {};
}

OsResult<void> DirectoryHandle::remove_child_file(const std::filesystem::path& name) const {
  auto child = handle_->child(name);
  if (!child) return std::unexpected(child.error());
  return remove_file(std::filesystem::path(*child));
}

OsResult<void> DirectoryHandle::remove_child_directory(const std::filesystem::path& name) const {
  auto child = handle_->child(name);
  if (!child) return std::unexpected(child.error());
  if (!::RemoveDirectoryW(child->c_str())) return fail();
  return {};
}

OsResult<void> DirectoryHandle::remove_child_tree(const std::filesystem::path& name) const {
  auto child = handle_->child(name);
  if (!child) return std::unexpected(child.error());
  return remove_tree(std::filesystem::path(*child));
}

OsResult<void> DirectoryHandle::flush_volume() const {
  return {};  // every new file is flushed as it is written; a volume flush needs administrators
}

FileLock::FileLock(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;
FileLock::~FileLock() = default;

namespace {

OsResult<OwnedHandle> open_lock_file(const std::wstring& path) {
  OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail();
  return file;
}

}  // namespace

OsResult<FileLock> FileLock::shared(const DirectoryHandle& folder,
                                    const std::filesystem::path& name) {
  auto path = folder.handle_->child(name);
  if (!path) return std::unexpected(path.error());
  auto file = open_lock_file(*path);
  if (!file) return std::unexpected(file.error());
  OVERLAPPED whole{};
  if (!::LockFileEx(file->get(), 0, 0, MAXDWORD, MAXDWORD, &whole)) return fail();
  auto handle = std::make_unique<Handle>();
  handle->file = std::move(*file);
  return FileLock(std::move(handle));
}

OsResult<std::optional<FileLock>> FileLock::try_exclusive(const DirectoryHandle& folder,
                                                          const std::filesystem::path& name) {
  auto path = folder.handle_->child(name);
  if (!path) return std::unexpected(path.error());
  auto file = open_lock_file(*path);
  if (!file) return std::unexpected(file.error());
  OVERLAPPED whole{};
  if (!::LockFileEx(file->get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                    MAXDWORD, &whole)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      return std::optional<FileLock>();
    }
    return fail_with(error);
  }
  auto handle = std::make_unique<Handle>();
  handle->file = std::move(*file);
  return std::optional<FileLock>(FileLock(std::move(handle)));
}

}  // namespace corvell::platform
