/*
 * Gives platform-neutral tests their Windows means to change the process environment, redirect the
 * two application folders, and make, date or measure files. Names and values are widened from
 * UTF-8 on the way in and narrowed on the way out, while paths to be opened go through `extended`
 * first. Failed file, folder-lookup and registry calls throw, so a fixture that could not be built
 * stops the test instead of skewing it. A folder redirection is written to the user's registry and
 * outlasts the process, which is why the original locations are read before the first change.
 */
#include <windows.h>
// clang-format off
#include <winioctl.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <stdexcept>

#include "platform/os_error.h"
#include "platform/path_text.h"
#include "platform/windows/wide_text.h"
#include "support/test_platform.h"

namespace corvell::testing {
namespace {

// The path in the form that reaches long paths and names with trailing dots or spaces.
std::wstring extended(const std::filesystem::path& path) {
  // The prefix switches off Win32's own path clean-up, so relative parts, "." and ".." and forward
  // slashes have to be resolved before it is added: C:\t\a\..\b becomes \\?\C:\t\b.
  std::wstring text = std::filesystem::absolute(path).lexically_normal().native();
  if (text.starts_with(LR"(\\?\)")) return text;
  return LR"(\\?\)" + text;
}

// Owns one file handle for a scope, so the throws further down do not leak it. Copying is deleted
// because two owners would close the same handle twice.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null, so this is the value
    // that owns nothing.
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  [[nodiscard]] HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

void set_environment_variable(const std::string& name, const std::string& value) {
  ::SetEnvironmentVariableW(platform::wide_from_utf8(name).c_str(),
                            platform::wide_from_utf8(value).c_str());
}

// A null value removes the variable. An empty text would leave it defined, and
// environment_variable_now tells the two apart.
void unset_environment_variable(const std::string& name) {
  ::SetEnvironmentVariableW(platform::wide_from_utf8(name).c_str(), nullptr);
}

std::optional<std::string> environment_variable_now(const std::string& name) {
  const std::wstring key = platform::wide_from_utf8(name);
  ::SetLastError(ERROR_SUCCESS);
  // With no buffer the call answers the room needed, terminator included. Zero is ambiguous by
  // itself, so the last error is cleared beforehand and only "not found" counts as absent.
  const DWORD size = ::GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (size == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  // The second call answers the length without the terminator, so the resize drops it: "ab" asks
  // for 3 characters and ends with 2.
  value.resize(::GetEnvironmentVariableW(key.c_str(), value.data(), size));
  return platform::native_name_text(value);
}

namespace {

const KNOWNFOLDERID& id_of(AppFolder folder) {
  return folder == AppFolder::roaming ? FOLDERID_RoamingAppData : FOLDERID_LocalAppData;
}

// The profile's own folder, as it was when the test process first asked.
const std::string& default_folder(AppFolder folder) {
  // Both originals are read on the first call, whichever folder it asks for; otherwise redirecting
  // one could come before the other was recorded. The dereference needs no check because
  // app_folder_setting throws when it has no path.
  static const std::string roaming = *app_folder_setting(AppFolder::roaming);
  static const std::string local = *app_folder_setting(AppFolder::local);
  return folder == AppFolder::roaming ? roaming : local;
}

}  // namespace

std::optional<std::string> app_folder_setting(AppFolder folder) {
  wchar_t* path = nullptr;
  if (FAILED(::SHGetKnownFolderPath(id_of(folder), KF_FLAG_DONT_VERIFY, nullptr, &path))) {
    // The shell's buffer belongs to the caller even when the call fails.
    if (path != nullptr) ::CoTaskMemFree(path);
    throw std::runtime_error("SHGetKnownFolderPath failed");
  }
  std::string text = platform::native_name_text(path);
  ::CoTaskMemFree(path);
  return text;
}

// The profile's folders are redirected where Windows keeps their redirection, the user's "User
// Shell Folders" key (Wine has no SHSetKnownFolderPath).
void set_app_folder(AppFolder folder, const std::optional<std::string>& path) {
  const std::string& original = default_folder(folder);  // remembered before any change
  // No path means going back to the remembered original: the value is rewritten, not deleted.
  const std::wstring target = platform::wide_from_utf8(path ? *path : original);
  // The system answers "path not found" for a profile folder that is missing.
  std::error_code ignored;
  std::filesystem::create_directories(target, ignored);
  const wchar_t* value = folder == AppFolder::roaming ? L"AppData" : L"Local AppData";
  // The registry counts bytes and wants the terminator included: the 4 characters of C:\t give (4
  // + 1) * 2 = 10.
  const auto bytes = static_cast<DWORD>((target.size() + 1) * sizeof(wchar_t));
  if (::RegSetKeyValueW(HKEY_CURRENT_USER,
                        LR"(Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders)",
                        value, REG_EXPAND_SZ, target.c_str(), bytes) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot redirect the application folder");
  }
}

unsigned long current_process_id() {
  return ::GetCurrentProcessId();
}

void set_last_write_time(const std::filesystem::path& path,
                         std::chrono::system_clock::time_point when) {
  // Backup semantics let a folder be opened as well as a file, and the reparse flag opens a link
  // itself, so its target keeps its time.
  const Handle file(
      ::CreateFileW(extended(path).c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open " + path.string() + " to set its time");
  }
  constexpr std::int64_t kUnixEpochTicks = 116444736000000000;  // 1970-01-01 in FILETIME steps
  // FILETIME counts steps of 100 ns from 1601. One second after the Unix epoch is 10000000 steps,
  // which gives 116444736010000000.
  const auto ticks =
      std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count() / 100 +
      kUnixEpochTicks;
  FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  // The null leaves the creation time alone; last access and last write both get the new time.
  if (!::SetFileTime(file.get(), nullptr, &time, &time)) {
    throw std::runtime_error("SetFileTime failed for " + path.string());
  }
}

std::uint64_t occupied_bytes(const std::filesystem::path& path) {
  const Handle entry(
      ::CreateFileW(extended(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  FILE_STANDARD_INFO info{};
  if (entry.get() == INVALID_HANDLE_VALUE ||
      !::GetFileInformationByHandleEx(entry.get(), FileStandardInfo, &info, sizeof info)) {
    throw std::runtime_error("cannot read the allocation of " + path.string());
  }
  // The allocation is the room taken on disk, not the length, so a sparse file can report far less
  // than its size.
  return static_cast<std::uint64_t>(info.AllocationSize.QuadPart);
}

void create_sparse_file(const std::filesystem::path& path, std::uint64_t size) {
  const Handle file(::CreateFileW(extended(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot create " + path.string());
  DWORD returned = 0;
  // Where the volume has no sparse files the length is still set; the test then sees the room.
  ::DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  // Moving the pointer past the end changes nothing by itself; SetEndOfFile then makes that
  // position the length, without any data being written.
  if (!::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.get())) {
    throw std::runtime_error("cannot set the length of " + path.string());
  }
}

// The system's text in the user's language, for the code Windows gives.
std::string os_error_text(OsCondition condition) {
  switch (condition) {
    case OsCondition::no_such_entry:
      return platform::os_error_from_code(ERROR_FILE_NOT_FOUND).text();
    case OsCondition::parent_is_a_file:  // the file is found where the folder should be made
      return platform::os_error_from_code(ERROR_ALREADY_EXISTS).text();
    case OsCondition::file_is_a_folder:
      return platform::os_error_from_code(ERROR_ACCESS_DENIED).text();
  }
  throw std::logic_error("unknown condition");
}

MoveBlock::MoveBlock(const std::filesystem::path& file) : file_(file) {
  // Shared for reading and writing, not for deletion: a rename of the file is refused.
  const HANDLE held =
      ::CreateFileW(extended(file_).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A failed open leaves state_ untouched, and the destructor closes only a value other than zero.
  if (held != INVALID_HANDLE_VALUE) state_ = reinterpret_cast<std::intptr_t>(held);
}

MoveBlock::~MoveBlock() {
  if (state_ != 0) ::CloseHandle(reinterpret_cast<HANDLE>(state_));
}

std::string MoveBlock::error_text() const {
  return platform::os_error_from_code(ERROR_SHARING_VIOLATION).text();
}

// The refusal comes from the share mode of the open handle, not from access rights.
bool MoveBlock::refuses_by_rights() const {
  return false;
}

}  // namespace corvell::testing

namespace corvell::testing {

std::filesystem::path test_program_folder() {
  std::wstring name(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  // The returned length excludes the terminator, so this trims the buffer to the program's path
  // before its folder is taken.
  name.resize(length);
  return std::filesystem::path(name).parent_path();
}

}  // namespace corvell::testing
