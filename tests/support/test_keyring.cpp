#include "support/test_keyring.h"

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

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
                                         std::string_view label) override {
    return real_->write(renamed(name), secret, label);
  }
  std::expected<void, std::string> remove(const platform::SecretName& name) override {
    return real_->remove(renamed(name));
  }

 private:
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
  return service + ".test-" + std::to_string(::getpid());
}

std::optional<std::string> keyring_lookup(const std::string& schema, const std::string& user) {
  // Names come from the tests themselves and hold no shell characters.
  const std::string command = "secret-tool lookup xdg:schema '" + schema + "' user '" + user + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  std::array<char, 4096> buffer{};
  while (const auto count = ::fread(buffer.data(), 1, buffer.size(), pipe)) {
    out.append(buffer.data(), count);
  }
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

}  // namespace corvell::testing
