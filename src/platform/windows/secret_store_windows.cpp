// Windows Credential Manager: a secret is one generic credential of the current user whose target
// name is "<user>.<service>", with the user name, enterprise persistence and the text as UTF-16
// little-endian bytes without a terminator.

// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include <cstring>

#include "platform/os_error.h"
#include "platform/secret_store.h"
#include "platform/windows/wide_text.h"

namespace corvell::platform {
namespace {

// The failure of a call stopped before it reached the store.
constexpr char kStopped[] = "the operation was cancelled";

// UTF-16 text of a secret: overwritten with zeros before its memory is released.
class WideSecret {
 public:
  explicit WideSecret(std::wstring text) : text_(std::move(text)) {}
  WideSecret(const WideSecret&) = delete;
  WideSecret& operator=(const WideSecret&) = delete;
  ~WideSecret() { ::SecureZeroMemory(text_.data(), text_.size() * sizeof(wchar_t)); }
  [[nodiscard]] std::wstring& text() { return text_; }

 private:
  std::wstring text_;
};

std::wstring target_name(const SecretName& name) {
  return wide_from_utf8(name.user + "." + name.service);
}

std::string error_text(DWORD code) {
  return os_error_from_code(static_cast<int>(code)).text();
}

class CredentialManagerStore final : public SecretStore {
 public:
  // Credential Manager needs no session: it is always there for a logged-on user.
  std::expected<void, std::string> connect() override { return {}; }

  std::expected<std::optional<SecretText>, std::string> read(const SecretName& name) override {
    const std::wstring target = target_name(name);
    PCREDENTIALW credential = nullptr;
    if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_NOT_FOUND) return std::optional<SecretText>();
      return std::unexpected(error_text(error));
    }
    const DWORD size = credential->CredentialBlobSize;
    if (size % 2 != 0) {
      ::SecureZeroMemory(credential->CredentialBlob, size);
      ::CredFree(credential);
      return std::unexpected(std::string("the stored key is not UTF-16 text"));
    }
    WideSecret wide(std::wstring(size / 2, L'\0'));
    if (size > 0) std::memcpy(wide.text().data(), credential->CredentialBlob, size);
    ::SecureZeroMemory(credential->CredentialBlob, size);
    ::CredFree(credential);
    const std::wstring& text = wide.text();
    if (text.empty()) return std::optional<SecretText>(SecretText());
    // A key that is not text is refused rather than repaired.
    if (!is_valid_utf16(text)) {
      return std::unexpected(std::string("the stored key is not valid UTF-16"));
    }
    std::string utf8 = utf8_from_wide(text);
    SecretText secret(utf8);
    ::SecureZeroMemory(utf8.data(), utf8.size());
    return std::optional<SecretText>(std::move(secret));
  }

  // Credential Manager has no lock: a stored credential is always readable.
  std::expected<SecretPresence, std::string> presence(const SecretName& name) override {
    const std::wstring target = target_name(name);
    PCREDENTIALW credential = nullptr;
    if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_NOT_FOUND) return SecretPresence::absent;
      return std::unexpected(error_text(error));
    }
    ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    ::CredFree(credential);
    return SecretPresence::readable;
  }

  // Credential Manager answers at once and never asks the user, so a stop can only be honoured
  // before the call.
  std::expected<void, std::string> write(const SecretName& name, const SecretText& secret,
                                         std::string_view label, std::stop_token stop) override {
    if (stop.stop_requested()) return std::unexpected(std::string(kStopped));
    std::wstring target = target_name(name);
    std::wstring user = wide_from_utf8(name.user);
    std::wstring comment = wide_from_utf8(label);
    WideSecret blob(wide_from_utf8(secret.view()));
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.Comment = comment.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.text().size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.text().data());
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    credential.UserName = user.data();
    if (!::CredWriteW(&credential, 0)) return std::unexpected(error_text(::GetLastError()));
    return {};
  }

  std::expected<void, std::string> remove(const SecretName& name, std::stop_token stop) override {
    if (stop.stop_requested()) return std::unexpected(std::string(kStopped));
    const std::wstring target = target_name(name);
    if (!::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_NOT_FOUND) return {};
      return std::unexpected(error_text(error));
    }
    return {};
  }
};

}  // namespace

// Credential Manager never prompts: every call answers at once.
bool secret_store_may_wait() {
  return false;
}

std::shared_ptr<SecretStore> system_secret_store() {
  return std::make_shared<CredentialManagerStore>();
}

}  // namespace corvell::platform
