// The Secret Service (gnome-keyring, KWallet, KeePassXC...) through libsecret. A secret is one
// item of the default collection, found by a schema named after the service and the attribute
// "user"; it is stored as text/plain.

#include <libsecret/secret.h>

#include "platform/secret_store.h"

namespace corvell::platform {
namespace {

// Takes ownership of a GError and turns it into its message.
std::string take_error(GError* error, std::string_view fallback) {
  if (error == nullptr) return std::string(fallback);
  std::string text = error->message != nullptr ? error->message : std::string(fallback);
  g_error_free(error);
  return text;
}

SecretSchema schema_for(const SecretName& name) {
  SecretSchema schema{};
  schema.name = name.service.c_str();
  schema.flags = SECRET_SCHEMA_NONE;
  schema.attributes[0] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;  // the zeroed entry after "user" ends the attribute list
}

// The first call connects (opening a session with the service) and libsecret keeps that
// connection for the process; every later call gets the first outcome. Concurrent first calls
// wait for the one attempt instead of racing it.
std::expected<void, std::string> connect_once() {
  static const std::expected<void, std::string> connection =
      []() -> std::expected<void, std::string> {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (service == nullptr) {
      return std::unexpected(take_error(error, "the Secret Service is not available"));
    }
    g_object_unref(service);  // libsecret holds the shared connection from here on
    return {};
  }();
  return connection;
}

class SecretServiceStore final : public SecretStore {
 public:
  std::expected<void, std::string> connect() override { return connect_once(); }

  std::expected<std::optional<SecretText>, std::string> read(const SecretName& name) override {
    const auto schema = schema_for(name);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(&schema, nullptr, &error, "user",
                                                            name.user.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(take_error(error, "lookup failed"));
    if (value == nullptr) return std::optional<SecretText>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    SecretText text(std::string_view(bytes, length));
    secret_value_unref(value);  // libsecret keeps secrets in memory it clears on release
    return std::optional<SecretText>(std::move(text));
  }

  // A search without SECRET_SEARCH_UNLOCK or SECRET_SEARCH_LOAD_SECRETS: the Secret Service
  // returns locked and unlocked items alike and opens no prompt.
  std::expected<SecretPresence, std::string> presence(const SecretName& name) override {
    const auto schema = schema_for(name);
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (service == nullptr) return std::unexpected(take_error(error, "search failed"));
    GHashTable* attributes = secret_attributes_build(&schema, "user", name.user.c_str(), nullptr);
    GList* items = secret_service_search_sync(service, &schema, attributes, SECRET_SEARCH_ALL,
                                              nullptr, &error);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    if (error != nullptr) {
      g_list_free_full(items, g_object_unref);
      return std::unexpected(take_error(error, "search failed"));
    }
    auto found = SecretPresence::absent;
    for (GList* item = items; item != nullptr; item = item->next) {
      if (!secret_item_get_locked(SECRET_ITEM(item->data))) {
        found = SecretPresence::readable;
        break;
      }
      found = SecretPresence::locked;
    }
    g_list_free_full(items, g_object_unref);
    return found;
  }

  std::expected<void, std::string> write(const SecretName& name, const SecretText& secret,
                                         std::string_view label) override {
    const auto schema = schema_for(name);
    const std::string label_text(label);
    // libsecret copies the bytes into memory of its own that it clears on release.
    SecretValue* value = secret_value_new(secret.view().data(),
                                          static_cast<gssize>(secret.view().size()), "text/plain");
    GError* error = nullptr;
    const gboolean stored = secret_password_store_binary_sync(
        &schema, SECRET_COLLECTION_DEFAULT, label_text.c_str(), value, nullptr, &error, "user",
        name.user.c_str(), nullptr);
    secret_value_unref(value);
    if (!stored) return std::unexpected(take_error(error, "the secret was not stored"));
    return {};
  }

  std::expected<void, std::string> remove(const SecretName& name) override {
    const auto schema = schema_for(name);
    GError* error = nullptr;
    secret_password_clear_sync(&schema, nullptr, &error, "user", name.user.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(take_error(error, "removal failed"));
    return {};
  }
};

}  // namespace

bool secret_store_may_wait() {
  return true;
}

std::shared_ptr<SecretStore> system_secret_store() {
  return std::make_shared<SecretServiceStore>();
}

}  // namespace corvell::platform
