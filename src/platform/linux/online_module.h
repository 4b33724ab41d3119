#pragma once

// The Linux network and key-store code (libcurl, libsecret with GLib) lives in a module of its
// own, corvell-online.so, that the platform loads the first time a model call or the key store
// needs it: a process that only scans never maps those libraries. The module and the programs
// are built together; the table below is all they share.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "common/secret_text.h"
#include "platform/http_client.h"
#include "platform/secret_store.h"

namespace corvell::platform::online {

// Raised whenever the table or the types it carries change.
inline constexpr std::uint32_t kModuleVersion = 1;

// The module's file name, and the function it exports.
inline constexpr char kModuleFileName[] = "corvell-online.so";
inline constexpr char kEntryPoint[] = "corvell_online_services";

// One HTTP client of the module (see HttpClient).
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  [[nodiscard]] virtual std::expected<HttpResponse, HttpFailure> post_json(
      const std::string& url, std::string_view body, const SecretText* bearer_token,
      std::chrono::milliseconds time_limit) = 0;
};

struct Services {
  std::uint32_t version = kModuleVersion;
  std::expected<std::unique_ptr<HttpTransport>, std::string> (*create_http)() = nullptr;
  std::shared_ptr<SecretStore> (*secret_store)() = nullptr;
};

using EntryPoint = const Services* (*)();

// The module's table, loaded on the first call (later calls get the first outcome). The module
// is looked for only beside the running program and in the install tree's library folder
// relative to it, never where the environment points. The error is a complete text for the user
// ("无法加载…：" and the loader's description).
[[nodiscard]] std::expected<const Services*, std::string> services();

}  // namespace corvell::platform::online
