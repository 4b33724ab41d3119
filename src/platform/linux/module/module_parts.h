#pragma once

// What the parts of corvell-online.so give its entry point.

#include "platform/linux/online_module.h"

namespace corvell::platform::online {

[[nodiscard]] std::expected<std::unique_ptr<HttpTransport>, std::string> create_curl_transport();
[[nodiscard]] std::shared_ptr<SecretStore> create_secret_service_store();

}  // namespace corvell::platform::online
