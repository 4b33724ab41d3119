#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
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
  // From now on write() and remove() wait, as for an unlock prompt, until answer_prompt() or
  // until the call is stopped, which fails it as a dismissed prompt. With `stores_anyway` a
  // stopped call still takes effect before it fails, as a call whose answer was lost.
  void prompt(bool stores_anyway = false);
  // Waits until a call waits on the prompt.
  void wait_for_prompt();
  // Lets the waiting calls (and every later one) go through.
  void answer_prompt();
  // Puts raw bytes under the name, as another program might have stored them.
  void put(const platform::SecretName& name, const std::string& bytes);
  [[nodiscard]] std::optional<std::string> get(const platform::SecretName& name) const;

  std::expected<void, std::string> connect() override;
  std::expected<std::optional<SecretText>, std::string> read(
      const platform::SecretName& name) override;
  std::expected<platform::SecretPresence, std::string> presence(
      const platform::SecretName& name) override;
  std::expected<void, std::string> write(const platform::SecretName& name, const SecretText& secret,
                                         std::string_view label, std::stop_token stop) override;
  std::expected<void, std::string> remove(const platform::SecretName& name,
                                          std::stop_token stop) override;

 private:
  static std::string key_of(const platform::SecretName& name);

  mutable std::mutex mutex_;
  std::optional<std::pair<Operation, std::string>> failure_;
  bool locked_ = false;
  bool prompting_ = false;
  bool stores_anyway_ = false;
  bool waiting_ = false;
  std::condition_variable_any changed_;

  // Waits on the prompt, if one is set; false when the call was stopped (the lock is held).
  bool through_prompt(std::unique_lock<std::mutex>& lock, const std::stop_token& stop);

  [[nodiscard]] std::optional<std::string> failure_of(Operation operation) const;
  std::map<std::string, std::string> items_;
};

}  // namespace corvell::testing
