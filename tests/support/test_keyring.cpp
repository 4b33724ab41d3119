/*
 * Wraps the system's secret store so that each test process works on its own items. Every call
 * that takes a name passes through one renaming step and is then forwarded, with results and
 * errors returned unchanged.
 */
#include "support/test_keyring.h"

#include "support/test_platform.h"
namespace corvell::testing {
namespace {

class SuffixedStore final : public platform::SecretStore {
 public:
  explicit SuffixedStore(std::shared_ptr<platform::SecretStore> real) : real_(std::move(real)) {}

  std::expected<void, std::string> connect() override { return real_->connect(); }
  std::expected<std::optional<SecretText>, std::string> read(
      const platform::SecretName& name) override {
    return real_->read(renamed(name));
  }
  std::expected<platform::SecretPresence, std::string> presence(
      const platform::SecretName& name) override {
    return real_->presence(renamed(name));
  }
  std::expected<void, std::string> write(const platform::SecretName& name, const SecretText& secret,
                                         std::string_view label, std::stop_token stop) override {
    return real_->write(renamed(name), secret, label, std::move(stop));
  }
  std::expected<void, std::string> remove(const platform::SecretName& name,
                                          std::stop_token stop) override {
    return real_->remove(renamed(name), std::move(stop));
  }

 private:
  // Only the service changes; the user stays the same, so items of different users remain
  // distinct.
  static platform::SecretName renamed(const platform::SecretName& name) {
    return {test_keyring_service(name.service), name.user};
  }

  std::shared_ptr<platform::SecretStore> real_;
};

}  // namespace

std::shared_ptr<platform::SecretStore> test_keyring() {
  return std::make_shared<SuffixedStore>(platform::system_secret_store());
}

std::string test_keyring_service(const std::string& service) {
  // With process id 4321, "mail" becomes "mail.test-4321". The suffix is constant within a
  // process, so a secret written through one test_keyring() can be read through another.
  return service + ".test-" + std::to_string(current_process_id());
}

}  // namespace corvell::testing
