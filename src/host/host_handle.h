#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/json.h"
#include "host/event_sink.h"
#include "host/runtime.h"
#include "platform/secret_store.h"

namespace corvell {

// Stop tokens handed out together: stop_all() stops every token handed out so far, and tokens
// handed out afterwards start fresh. Thread-safe.
class StopGroup {
 public:
  [[nodiscard]] std::stop_token token();
  void stop_all();

 private:
  std::mutex mutex_;
  std::stop_source source_;
};

// What every command may ask of the host: the application identifier, the per-user folders and
// the event channel to the page. Cheap to copy and safe to use from any thread. The runtime is
// owned by the process entry and outlives every command; the event sink and the secret store
// are shared. The secret store is the platform's unless a test hands in another.
class HostHandle {
 public:
  HostHandle(Runtime& runtime, std::shared_ptr<EventSink> events,
             std::shared_ptr<platform::SecretStore> secrets = platform::system_secret_store(),
             std::stop_token stop = {});

  [[nodiscard]] std::string_view app_identifier() const;

  // The user's roaming application-data folder joined with the identifier. Not created here.
  [[nodiscard]] std::expected<std::filesystem::path, std::string> roaming_app_folder() const;

  // The user's local application-data folder joined with the identifier. Not created here.
  [[nodiscard]] std::expected<std::filesystem::path, std::string> local_app_folder() const;

  // Sends a named event to the page; never waits and never fails.
  void emit(std::string_view event, const Json& payload) const noexcept;

  [[nodiscard]] Runtime& runtime() const { return *runtime_; }

  // The user's secret store, where the API key lives.
  [[nodiscard]] const std::shared_ptr<platform::SecretStore>& secret_store() const {
    return secrets_;
  }

  // Asks a move, restore or purge to stop after the item in hand (the command line's Ctrl-C);
  // the window never asks.
  [[nodiscard]] const std::stop_token& stop_token() const { return stop_; }

  // The settings saves in progress or waiting, which the page can cancel while the key store
  // asks the user (cancel_settings_save).
  [[nodiscard]] StopGroup& settings_saves() const { return *settings_saves_; }

 private:
  Runtime* runtime_;
  std::shared_ptr<EventSink> events_;
  std::shared_ptr<platform::SecretStore> secrets_;
  std::stop_token stop_;
  std::shared_ptr<StopGroup> settings_saves_;
};

// Starts an asynchronous unit on the runtime and returns at once.
void spawn_command(const HostHandle& host, std::move_only_function<void()> unit);

}  // namespace corvell
