#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/secret_text.h"

namespace corvell {

// The argument of save_settings.
struct SaveSettingsRequest {
  std::string llmBaseUrl;
  std::string llmModel;
  std::vector<std::string> customPaths;
  std::uint32_t retentionDays = 0;
  std::optional<SecretText> apiKey;  // missing or null: keep the stored key
  bool clearApiKey = false;
};

namespace json {
// A secret text read straight from its JSON string.
template <>
struct Codec<SecretText> {
  static std::expected<SecretText, std::string> decode(const Json& value);
};

// All members but apiKey are required; unknown members are ignored.
template <>
struct Codec<SaveSettingsRequest> {
  static std::expected<SaveSettingsRequest, std::string> decode(const Json& value);
};
}  // namespace json

}  // namespace corvell
