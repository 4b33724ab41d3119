// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include "platform/path_text.h"
#include "support/test_keyring.h"

namespace corvell::testing {

// Credential Manager keeps the secret as a generic credential named "<user>.<service>", its text
// as UTF-16 without a terminator.
std::optional<std::string> keyring_lookup(const std::string& schema, const std::string& user) {
  const std::wstring target = platform::path_from_text(user + "." + schema).native();
  PCREDENTIALW credential = nullptr;
  if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) return std::nullopt;
  const std::wstring text(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                          credential->CredentialBlobSize / sizeof(wchar_t));
  ::CredFree(credential);
  return platform::native_name_text(text);
}

std::string key_store_unreachable() {
  return "无法访问 Windows 凭据管理器：";
}

}  // namespace corvell::testing
