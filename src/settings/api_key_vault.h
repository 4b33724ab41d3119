#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/secret_text.h"
#include "platform/secret_store.h"

namespace corvell {

// The model service's API key in the user's secret store: service "<app identifier>.llm", user
// "api-key". The key is never written to a file or a log and never appears in an error text.

// The longest key the store takes on every platform: 2560 bytes of UTF-16.
inline constexpr std::size_t kMaxApiKeyUtf16Units = 1280;

// Where the key lives: the user's secret store and the application identifier that names the
// entry in it.
struct KeyLocation {
  std::shared_ptr<platform::SecretStore> store;
  std::string appIdentifier;
};

// The opened credential entry: the store and the name of the key in it.
struct ApiKeyEntry {
  std::shared_ptr<platform::SecretStore> store;
  platform::SecretName name;
};

// Connects to the store on first use in the process and names the entry.
[[nodiscard]] std::expected<ApiKeyEntry, std::string> open_key_entry(const KeyLocation& location);

// The stored key as stored (untrimmed); nullopt when none is stored or it is blank.
[[nodiscard]] std::expected<std::optional<SecretText>, std::string> read_api_key(
    const KeyLocation& location);

// Whether a key is stored, told without waiting for the user: a key in a locked store counts as
// stored (reading it would ask the user to unlock the store first); an unlocked one is read, and a
// blank one counts as none.
[[nodiscard]] std::expected<bool, std::string> has_api_key(const KeyLocation& location);

// Creates or replaces the key. A key longer than kMaxApiKeyUtf16Units is refused before the store
// is called.
// A stop requested while the store asks the user ends the wait where the store allows it.
[[nodiscard]] std::expected<void, std::string> store_api_key(const ApiKeyEntry& entry,
                                                             std::string_view key,
                                                             std::stop_token stop = {});

// Deletes the key; deleting a key that is not stored succeeds. Stops as store_api_key does.
[[nodiscard]] std::expected<void, std::string> delete_api_key(const ApiKeyEntry& entry,
                                                              std::stop_token stop = {});

}  // namespace corvell
