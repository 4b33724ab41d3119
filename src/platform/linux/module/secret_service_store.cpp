// The Secret Service (gnome-keyring, KWallet, KeePassXC...) through libsecret. A secret is one
// item of the default collection, found by a schema named after the service and the attribute
// "user"; it is stored as text/plain.

#include <libsecret/secret.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

#include "platform/linux/module/module_parts.h"

namespace corvell::platform::online {
namespace {

// Takes ownership of a GError and turns it into its message.
std::string take_error(GError* error, std::string_view fallback) {
  if (error == nullptr) return std::string(fallback);
  std::string text = error->message != nullptr ? error->message : std::string(fallback);
  g_error_free(error);
  return text;
}

// Runs one asynchronous libsecret call on a main context of the calling thread and waits for it.
// A stop requested meanwhile cancels the call, which has libsecret dismiss a prompt it waits on
// (the Secret Service's Prompt.Dismiss). A cancelled call is waited for a few seconds more and then
// given up, so that a service that never completes a dismissed prompt cannot hold the caller.
class PromptedCall {
 public:
  explicit PromptedCall(std::stop_token stop)
      : context_(g_main_context_new()),
        cancellable_(g_cancellable_new()),
        stop_(std::move(stop), [this] { g_cancellable_cancel(cancellable_); }) {
    g_main_context_push_thread_default(context_);
  }
  PromptedCall(const PromptedCall&) = delete;
  PromptedCall& operator=(const PromptedCall&) = delete;
  ~PromptedCall() {
    g_main_context_pop_thread_default(context_);
    if (result_ != nullptr) g_object_unref(result_);
    g_object_unref(cancellable_);
    g_main_context_unref(context_);
  }

  [[nodiscard]] GCancellable* cancellable() const { return cancellable_; }

  // The callback to hand to the call, with *finished() as its data.
  static void done(GObject*, GAsyncResult* result, gpointer data) {
    auto* slot = static_cast<Slot*>(data);
    slot->result = G_ASYNC_RESULT(g_object_ref(result));
  }

  // The data for done(): it outlives this object when the call is given up.
  struct Slot {
    GAsyncResult* result = nullptr;
  };
  [[nodiscard]] Slot* slot() { return slot_; }

  // The finished call's result, or null when it was given up after a stop.
  GAsyncResult* wait() {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> give_up;
    GSource* tick = g_timeout_source_new(100);
    g_source_set_callback(
        tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(tick, context_);
    while (slot_->result == nullptr) {
      if (!give_up && g_cancellable_is_cancelled(cancellable_)) {
        give_up = Clock::now() + std::chrono::seconds(5);
      }
      if (give_up && Clock::now() > *give_up) break;
      g_main_context_iteration(context_, TRUE);
    }
    g_source_destroy(tick);
    g_source_unref(tick);
    if (slot_->result == nullptr) {
      slot_ = nullptr;  // left to a callback that may still come: never freed
      return nullptr;
    }
    result_ = slot_->result;
    delete slot_;
    slot_ = nullptr;
    return result_;
  }

 private:
  GMainContext* context_;
  GCancellable* cancellable_;
  std::stop_callback<std::function<void()>> stop_;
  Slot* slot_ = new Slot;
  GAsyncResult* result_ = nullptr;
};

constexpr char kGivenUp[] = "the key store did not end the dismissed prompt";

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
                                         std::string_view label, std::stop_token stop) override {
    const auto schema = schema_for(name);
    const std::string label_text(label);
    // libsecret copies the bytes into memory of its own that it clears on release.
    SecretValue* value = secret_value_new(secret.view().data(),
                                          static_cast<gssize>(secret.view().size()), "text/plain");
    PromptedCall call(std::move(stop));
    secret_password_store_binary(&schema, SECRET_COLLECTION_DEFAULT, label_text.c_str(), value,
                                 call.cancellable(), &PromptedCall::done, call.slot(), "user",
                                 name.user.c_str(), nullptr);
    secret_value_unref(value);
    GAsyncResult* result = call.wait();
    if (result == nullptr) return std::unexpected(std::string(kGivenUp));
    GError* error = nullptr;
    if (!secret_password_store_finish(result, &error)) {
      return std::unexpected(take_error(error, "the secret was not stored"));
    }
    return {};
  }

  std::expected<void, std::string> remove(const SecretName& name, std::stop_token stop) override {
    const auto schema = schema_for(name);
    PromptedCall call(std::move(stop));
    secret_password_clear(&schema, call.cancellable(), &PromptedCall::done, call.slot(), "user",
                          name.user.c_str(), nullptr);
    GAsyncResult* result = call.wait();
    if (result == nullptr) return std::unexpected(std::string(kGivenUp));
    GError* error = nullptr;
    secret_password_clear_finish(result, &error);
    if (error != nullptr) return std::unexpected(take_error(error, "removal failed"));
    return {};
  }
};

}  // namespace

std::shared_ptr<SecretStore> create_secret_service_store() {
  return std::make_shared<SecretServiceStore>();
}

}  // namespace corvell::platform::online
