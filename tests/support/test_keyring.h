#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/secret_store.h"

namespace corvell::testing {

// The real secret store (the private keyring of scripts/with-test-keyring.sh), with every service
// name given a suffix of this test process, so tests running in parallel never share an item.
[[nodiscard]] std::shared_ptr<platform::SecretStore> test_keyring();

// The service name test_keyring() uses for `service`.
[[nodiscard]] std::string test_keyring_service(const std::string& service);

// What the Secret Service holds for a schema and user, looked up with secret-tool (the program
// itself is not involved); nullopt when nothing is stored.
[[nodiscard]] std::optional<std::string> keyring_lookup(const std::string& schema,
                                                        const std::string& user);

// How a failure to reach this platform's store begins: "无法访问系统密钥环：" on Linux,
// "无法访问 Windows 凭据管理器：" on Windows.
[[nodiscard]] std::string key_store_unreachable();

}  // namespace corvell::testing
