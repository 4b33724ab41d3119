#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/secret_store.h"

namespace corvell::testing {

// An in-memory secret store whose operations can be made to fail with a given description.
class FakeSecretStore final : public platform::SecretStore {
 public:
  enum class Operation { connect, read, write, remove };

  // From now on `operation` fails with `description`; the other operations work.
  void fail(Operation operation, std::string description);
  // From now on the store is locked, as a keyring whose unlock prompt is never answered:
  // presence() tells stored items as locked and read() fails.
  void lock();
  // Puts raw bytes under the name, as another program might have stored them.
  void put(const platform::SecretName& name, const std::string& bytes);
  [[nodiscard]] std::optional<std::string> get(const platform::SecretName& name) const;

  std::expected<void, std::string> connect() override;
  std::expected<std::optional<SecretText>, std::string> read(
      const platform::SecretName& name) override;
  std::expected<platform::SecretPresence, std::string> presence(
      const platform::SecretName& name) override;
  std::expected<void, std::string> write(const platform::SecretName& name, const SecretText& secret,
                                         std::string_view label) override;
  std::expected<void, std::string> remove(const platform::SecretName& name) override;

 private:
  static std::string key_of(const platform::SecretName& name);

  mutable std::mutex mutex_;
  std::optional<std::pair<Operation, std::string>> failure_;
  bool locked_ = false;

  [[nodiscard]] std::optional<std::string> failure_of(Operation operation) const;
  std::map<std::string, std::string> items_;
};

}  // namespace corvell::testing
