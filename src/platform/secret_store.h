#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/secret_text.h"
#include "platform/home_layout.h"

namespace corvell::platform {

// Where one secret lives in the user's secret store.
struct SecretName {
  std::string service;  // e.g. "com.corvell.desktop.llm"
  std::string user;     // e.g. "api-key"
};

// What the store holds under a name, as it can tell without unlocking anything.
enum class SecretPresence {
  absent,    // nothing is stored under the name
  readable,  // a secret is stored and read() gives it without asking the user
  locked,    // a secret is stored, but reading it would first ask the user to unlock the store
};

// The current user's store of secrets (the freedesktop Secret Service on Linux, Credential Manager
// on Windows). Safe to use from any thread; every call blocks for the length of the store's call.
// Errors are the store's own description of the failure; they never contain a secret.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Makes the store usable. The first call in the process connects to it; the outcome of that
  // one attempt, success or failure, holds for the rest of the process.
  [[nodiscard]] virtual std::expected<void, std::string> connect() = 0;

  // The stored bytes, or nullopt when nothing is stored under the name. Where the store is locked
  // this asks the user to unlock it and waits for the answer (see secret_store_may_wait()).
  [[nodiscard]] virtual std::expected<std::optional<SecretText>, std::string> read(
      const SecretName& name) = 0;

  // Whether a secret is stored under the name. Never unlocks anything, so it never waits for the
  // user; the secret itself is not read where the store can tell without it.
  [[nodiscard]] virtual std::expected<SecretPresence, std::string> presence(
      const SecretName& name) = 0;

  // Creates or replaces the secret as text; `label` is what the user sees in the store's tools.
  // A stop requested while the store waits for the user (an unlock prompt) dismisses the prompt
  // and fails the call where the store allows it; a call that already went through stays done.
  [[nodiscard]] virtual std::expected<void, std::string> write(const SecretName& name,
                                                               const SecretText& secret,
                                                               std::string_view label,
                                                               std::stop_token stop) = 0;

  // Removes the secret; removing one that is not stored succeeds. Stops as write() does.
  [[nodiscard]] virtual std::expected<void, std::string> remove(const SecretName& name,
                                                                std::stop_token stop) = 0;
};

// Whether a call to the platform's store may wait for the user: true where the store can ask to
// be unlocked (a locked keyring's prompt), false where every call answers at once. Callers on a
// window's thread must not call a store that may wait.
[[nodiscard]] bool secret_store_may_wait();

// What users call the store of a layout ("Windows 凭据管理器", "系统密钥环"), as texts show it;
// without a layout, this build's.
[[nodiscard]] std::string_view secret_store_name(HomeLayout layout);
[[nodiscard]] std::string_view secret_store_name();

// The platform's store. Stateless apart from the once-per-process connection.
[[nodiscard]] std::shared_ptr<SecretStore> system_secret_store();

}  // namespace corvell::platform
