/*
 * Finds the volume a path lies on and prepares a private quarantine folder for the current user at
 * its top. The folder's path is made of the volume's top, one shared hidden folder and the user's
 * SID as text. Preparation first refuses volumes that cannot hold such a folder, then creates the
 * shared folder and the user's folder in it. A folder that already exists is accepted at creation,
 * so what stands at each path is checked afterwards, and for the user's folder the owner and
 * access list too.
 */
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <cwctype>
#include <memory>
#include <vector>

#include "platform/file_system.h"
#include "platform/volume_quarantine.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_text.h"

namespace corvell::platform {
namespace {

constexpr wchar_t kSharedName[] = L".corvell-quarantine";

// For memory the security calls allocate and leave to the caller to release with LocalFree.
struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

std::unexpected<VolumeQuarantineError> refuse(VolumeRefusal reason) {
  return std::unexpected(VolumeQuarantineError{reason, {}});
}

std::unexpected<VolumeQuarantineError> refuse_with(DWORD code) {
  // A write-protected medium may show itself only when something is created; it then gets the same
  // refusal as a volume known to be read-only.
  if (code == ERROR_WRITE_PROTECT) return refuse(VolumeRefusal::read_only);
  return std::unexpected(
      VolumeQuarantineError{VolumeRefusal::system, os_error_from_code(static_cast<int>(code))});
}

// The user the process runs as: the token's user SID.
struct UserSid {
  // Holds a TOKEN_USER and, behind it, the SID it points to. The pointer from sid() is therefore
  // good only while this buffer lives; moving the vector keeps the buffer, while a copy's pointer
  // would still lead into the old one.
  std::vector<BYTE> token_user;
  [[nodiscard]] PSID sid() const {
    return reinterpret_cast<const TOKEN_USER*>(token_user.data())->User.Sid;
  }
};

OsResult<UserSid> current_user() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return fail();
  OwnedHandle token(raw);
  DWORD size = 0;
  (void)::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  // The call before this one passes no buffer and is expected to fail; it serves only to learn the
  // size needed.
  UserSid user{std::vector<BYTE>(size)};
  if (!::GetTokenInformation(token.get(), TokenUser, user.token_user.data(), size, &size)) {
    return fail();
  }
  return user;
}

OsResult<std::wstring> sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return fail();
  // Takes ownership before the text is copied, so the system's buffer is released even if the copy
  // throws.
  std::unique_ptr<wchar_t, LocalFreer> owned(text);
  return std::wstring(text);
}

// Whether an entry is a folder and no reparse point (a link or junction).
enum class Entry { missing, folder, link, other };
Entry entry_kind(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Entry::missing;
  // Tested before the folder attribute, because a junction carries both and would otherwise pass
  // as a folder.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Entry::link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Entry::other;
  return Entry::folder;
}

// Whether a trustee is the local system or the administrators, who may enter any folder and
// are listed on the Recycle Bin's per-user folders too.
bool is_system_trustee(PSID sid) {
  return ::IsWellKnownSid(sid, WinLocalSystemSid) ||
         ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// Whether the folder belongs to the user and its access list lets in nobody else but the system.
bool is_users_alone(const std::wstring& folder, PSID user) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // owner and dacl point into this descriptor, so it has to live until the loop below is done.
  std::unique_ptr<void, LocalFreer> owned(descriptor);
  // A null access list means that everyone has full access, unlike an empty one, which lets in
  // nobody and passes the loop.
  if (owner == nullptr || !::EqualSid(owner, user) || dacl == nullptr) return false;
  for (DWORD k = 0; k < dacl->AceCount; ++k) {
    void* ace = nullptr;
    if (!::GetAce(dacl, k, &ace)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    // A deny entry can only take access away, so it does not matter whom it names.
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    // Other entry types can have another layout, so the cast below would not fit them; the folder
    // is refused instead.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    // The SID is stored inside the entry itself, and SidStart is its first four bytes.
    const PSID trustee = const_cast<DWORD*>(&allowed->SidStart);
    if (!::EqualSid(trustee, user) && !is_system_trustee(trustee)) return false;
  }
  return true;
}

// Ends the top with exactly the backslash the volume calls need: "C:" becomes "C:\", and "C:\"
// stays as it is.
std::wstring root_text(const std::filesystem::path& top) {
  std::wstring root = top.native();
  if (root.empty() || root.back() != L'\\') root += L'\\';
  return root;
}

}  // namespace

OsResult<MountedVolume> volume_of(const std::filesystem::path& path) {
  auto canonical = canonical_path(path);
  if (!canonical) return std::unexpected(canonical.error());
  std::vector<wchar_t> root(canonical->native().size() + MAX_PATH + 2);
  std::filesystem::path top;
  if (::GetVolumePathNameW(canonical->c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    top = without_extended_prefix(root.data());
  } else {
    // When the system names no mount point, the root of the path itself stands in.
    top = canonical->root_path();
  }
  std::wstring id = root_text(top);
  // Upper-casing makes the id the same however the drive was typed: "c:\" and "C:\" both give
  // "C:\".
  for (auto& c : id) c = static_cast<wchar_t>(std::towupper(c));
  MountedVolume volume{top, utf8_from_wide(id), false, false};
  const auto root_path = root_text(top);
  volume.network =
      ::GetDriveTypeW(root_path.c_str()) == DRIVE_REMOTE || root_path.starts_with(L"\\\\");
  DWORD flags = 0;
  if (::GetVolumeInformationW(root_path.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr,
                              0)) {
    // If the query fails the flag stays false, and a write-protected volume is then noticed when
    // the folder is created.
    volume.read_only = (flags & FILE_READ_ONLY_VOLUME) != 0;
  }
  return volume;
}

// Only works out the path and creates nothing. It has to build the same path as
// prepare_volume_quarantine, or the two would speak of different folders.
OsResult<std::filesystem::path> volume_quarantine_path(const std::filesystem::path& top) {
  auto user = current_user();
  if (!user) return std::unexpected(user.error());
  auto sid = sid_text(user->sid());
  if (!sid) return std::unexpected(sid.error());
  return std::filesystem::path(root_text(top) + kSharedName) / *sid;
}

std::expected<std::filesystem::path, VolumeQuarantineError> prepare_volume_quarantine(
    const MountedVolume& volume) {
  if (volume.network) return refuse(VolumeRefusal::network);
  if (volume.read_only) return refuse(VolumeRefusal::read_only);
  const auto root = root_text(volume.top);
  DWORD flags = 0;
  // Refuses only when the system positively reports a volume without access lists; if the query
  // fails, preparation goes on.
  if (::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
      (flags & FILE_PERSISTENT_ACLS) == 0) {
    return refuse(VolumeRefusal::no_permissions);  // FAT and exFAT keep no access lists
  }
  auto user = current_user();
  if (!user) return std::unexpected(VolumeQuarantineError{VolumeRefusal::system, user.error()});
  auto sid = sid_text(user->sid());
  if (!sid) return std::unexpected(VolumeQuarantineError{VolumeRefusal::system, sid.error()});

  // The shared folder, hidden like the Recycle Bin's, holds one folder per user.
  const std::wstring shared = root + kSharedName;
  if (!::CreateDirectoryW(shared.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return refuse_with(::GetLastError());
  }
  // ERROR_ALREADY_EXISTS is also the answer when a file or a link has the name, so the kind is
  // checked before anything is put inside.
  switch (entry_kind(shared)) {
    case Entry::folder:
      break;
    case Entry::link:
      return refuse(VolumeRefusal::link);
    default:
      return refuse_with(ERROR_DIRECTORY);
  }
  const DWORD attributes = ::GetFileAttributesW(shared.c_str());
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) == 0) {
    (void)::SetFileAttributesW(shared.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
  }

  // The user's folder: full control for the user alone, nothing inherited from above.
  const std::wstring folder = shared + L"\\" + *sid;
  // O: sets the owner and D:P an access list that takes nothing from the parent. Its one entry
  // allows (A) full file access (FA) to the user's SID and is handed on to the files (OI) and
  // folders (CI) created inside.
  const std::wstring sddl = L"O:" + *sid + L"D:P(A;OICI;FA;;;" + *sid + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return refuse_with(::GetLastError());
  }
  std::unique_ptr<void, LocalFreer> owned(descriptor);
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  if (!::CreateDirectoryW(folder.c_str(), &security) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return refuse_with(::GetLastError());
  }
  switch (entry_kind(folder)) {
    case Entry::folder:
      break;
    case Entry::link:
      return refuse(VolumeRefusal::link);
    default:
      return refuse_with(ERROR_DIRECTORY);
  }
  // The descriptor applies only to a folder created by the call above. One that was already there
  // keeps its own owner and access list, so both are read back before the folder is used.
  if (!is_users_alone(folder, user->sid())) return refuse(VolumeRefusal::not_owned);
  return std::filesystem::path(folder);
}

}  // namespace corvell::platform
