// The Secret Service (gnome-keyring, KWallet, KeePassXC...) through libsecret, in the module
// loaded on the first use of the store (online_module.h). Until then a process maps neither
// libsecret nor GLib.

#include "platform/linux/online_module.h"
#include "platform/secret_store.h"

namespace corvell::platform {
namespace {

// The store of the module, loaded when a call first needs it; a module that cannot be loaded
// fails every call with the loader's text.
class LoadedOnFirstUse final : public SecretStore {
 public:
  std::expected<void, std::string> connect() override {
    auto store = loaded();
    if (!store) return std::unexpected(store.error());
    return (*store)->connect();
  }

  std::expected<std::optional<SecretText>, std::string> read(const SecretName& name) override {
    auto store = loaded();
    if (!store) return std::unexpected(store.error());
    return (*store)->read(name);
  }

  std::expected<SecretPresence, std::string> presence(const SecretName& name) override {
    auto store = loaded();
    if (!store) return std::unexpected(store.error());
    return (*store)->presence(name);
  }

  std::expected<void, std::string> write(const SecretName& name, const SecretText& secret,
                                         std::string_view label, std::stop_token stop) override {
    auto store = loaded();
    if (!store) return std::unexpected(store.error());
    return (*store)->write(name, secret, label, std::move(stop));
  }

  std::expected<void, std::string> remove(const SecretName& name, std::stop_token stop) override {
    auto store = loaded();
    if (!store) return std::unexpected(store.error());
    return (*store)->remove(name, std::move(stop));
  }

 private:
  // The module's store is stateless apart from its once-per-process connection, so one is made
  // per process and shared by every store handed out here.
  static std::expected<std::shared_ptr<SecretStore>, std::string> loaded() {
    static const std::expected<std::shared_ptr<SecretStore>, std::string> store =
        []() -> std::expected<std::shared_ptr<SecretStore>, std::string> {
      const auto services = online::services();
      if (!services) return std::unexpected(services.error());
      return (*services)->secret_store();
    }();
    return store;
  }
};

}  // namespace

bool secret_store_may_wait() {
  return true;
}

std::shared_ptr<SecretStore> system_secret_store() {
  return std::make_shared<LoadedOnFirstUse>();
}

}  // namespace corvell::platform
