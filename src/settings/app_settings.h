#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"

namespace corvell {

// The settings kept in settings.json. The API key is never part of them.
struct AppSettings {
  std::string llmBaseUrl;
  std::string llmModel;
  std::vector<std::string> customPaths;
  std::uint32_t retentionDays = 0;

  bool operator==(const AppSettings&) const = default;
};

// The built-in settings used while no settings file exists.
[[nodiscard]] AppSettings default_settings();

// Members in the file's order: llmBaseUrl, llmModel, customPaths, retentionDays.
void to_json(Json& out, const AppSettings& settings);

namespace json {
// All four members are required; unknown members are ignored; values are not validated.
template <>
struct Codec<AppSettings> {
  static std::expected<AppSettings, std::string> decode(const Json& value);
};
}  // namespace json

}  // namespace corvell
