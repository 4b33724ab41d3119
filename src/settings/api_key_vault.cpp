/*
 * Reads, checks, stores and deletes one secret in the platform's secret store, putting a Chinese
 * prefix before the store's own description when a call fails. Reading and checking open the entry
 * themselves from a location; storing and deleting take an entry the caller has already opened
 * with open_key_entry, so a failed connection shows before a change is tried. Nothing is kept here
 * between calls.
 */
#include "settings/api_key_vault.h"

#include <cstdint>

#include "common/unicode.h"
#include "platform/secret_store.h"

namespace corvell {
namespace {

constexpr std::string_view kReadFailed = "无法读取 API 密钥：";
constexpr std::string_view kStoreFailed = "无法保存 API 密钥：";
constexpr std::string_view kDeleteFailed = "无法删除 API 密钥：";

// What the user sees next to the item in the store's own tools.
constexpr std::string_view kKeyLabel = "岚舟 Corvell：模型服务 API 密钥";

std::string failure(std::string_view text, std::string_view description) {
  return std::string(text) + std::string(description);
}

// "无法访问 Windows 凭据管理器：" on Windows, "无法访问系统密钥环：" on Linux.
std::string store_unavailable(std::string_view description) {
  // A name that begins with an ASCII byte gets a space after the Chinese verb; others follow it
  // directly. The cast matters where char is signed: a lead byte such as 0xE7 would be negative
  // there and pass for ASCII.
  const auto name = platform::secret_store_name();
  const bool latin = !name.empty() && static_cast<unsigned char>(name.front()) < 0x80;
  return std::string(latin ? "无法访问 " : "无法访问") + std::string(name) + "：" +
         std::string(description);
}

// UTF-16 code units of valid UTF-8 text: one per character, two for those beyond U+FFFF.
std::size_t utf16_units(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte & 0xC0U) == 0x80U) continue;  // continuation byte
    // A lead byte from 0xF0 up begins a four-byte character, which UTF-16 writes as a surrogate
    // pair: "a" and "é" count 1 each, an emoji such as U+1F600 counts 2.
    units += byte >= 0xF0U ? 2 : 1;
  }
  return units;
}

}  // namespace

std::expected<ApiKeyEntry, std::string> open_key_entry(const KeyLocation& location) {
  const auto& store = location.store;
  if (!store) return std::unexpected(store_unavailable("no secret store"));
  if (auto connected = store->connect(); !connected) {
    return std::unexpected(store_unavailable(connected.error()));
  }
  return ApiKeyEntry{store, {location.appIdentifier + ".llm", "api-key"}};
}

std::expected<std::optional<SecretText>, std::string> read_api_key(const KeyLocation& location) {
  auto entry = open_key_entry(location);
  if (!entry) return std::unexpected(entry.error());
  auto stored = entry->store->read(entry->name);
  if (!stored) return std::unexpected(failure(kReadFailed, stored.error()));
  if (!*stored) return std::optional<SecretText>();
  if (!is_valid_utf8((*stored)->view())) {
    return std::unexpected(failure(kReadFailed, "the stored key is not valid UTF-8 text"));
  }
  if (trim_whitespace((*stored)->view()).empty()) return std::optional<SecretText>();
  return stored;
}

std::expected<bool, std::string> has_api_key(const KeyLocation& location) {
  auto entry = open_key_entry(location);
  if (!entry) return std::unexpected(entry.error());
  const auto presence = entry->store->presence(entry->name);
  if (!presence) return std::unexpected(failure(kReadFailed, presence.error()));
  switch (*presence) {
    case platform::SecretPresence::absent:
      return false;
    case platform::SecretPresence::locked:
      return true;
    case platform::SecretPresence::readable:
      break;
  }
  // Presence cannot tell a blank key from a real one, so the value itself is read; read_api_key
  // opens the entry again for that.
  auto key = read_api_key(location);
  if (!key) return std::unexpected(key.error());
  return key->has_value();
}

std::expected<void, std::string> store_api_key(const ApiKeyEntry& entry, std::string_view key,
                                               std::stop_token stop) {
  // 1280 units of two bytes make the 2560 bytes named in the message; a key of exactly 1280 units
  // still passes.
  if (utf16_units(key) > kMaxApiKeyUtf16Units) {
    return std::unexpected(
        failure(kStoreFailed, "the key is longer than the platform limit of 2560 bytes"));
  }
  const SecretText secret(key);
  if (auto written = entry.store->write(entry.name, secret, kKeyLabel, std::move(stop)); !written) {
    return std::unexpected(failure(kStoreFailed, written.error()));
  }
  return {};
}

std::expected<void, std::string> delete_api_key(const ApiKeyEntry& entry, std::stop_token stop) {
  if (auto removed = entry.store->remove(entry.name, std::move(stop)); !removed) {
    return std::unexpected(failure(kDeleteFailed, removed.error()));
  }
  return {};
}

}  // namespace corvell
