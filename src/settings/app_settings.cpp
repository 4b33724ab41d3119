/*
 * Supplies the built-in settings and converts settings to and from JSON under the same four member
 * names, so that decode can read what to_json writes.
 */
#include "settings/app_settings.h"

namespace corvell {

AppSettings default_settings() {
  return AppSettings{
      .llmBaseUrl = "https://api.openai.com/v1",
      .llmModel = "gpt-4.1-mini",
      .customPaths = {},
      .retentionDays = 30,
  };
}

void to_json(Json& out, const AppSettings& settings) {
  out = Json::object();
  out["llmBaseUrl"] = settings.llmBaseUrl;
  out["llmModel"] = settings.llmModel;
  out["customPaths"] = settings.customPaths;
  out["retentionDays"] = settings.retentionDays;
}

std::expected<AppSettings, std::string> json::Codec<AppSettings>::decode(const Json& value) {
  AppSettings settings;
  Fields fields(value);
  fields.required("llmBaseUrl", settings.llmBaseUrl);
  fields.required("llmModel", settings.llmModel);
  fields.required("customPaths", settings.customPaths);
  fields.required("retentionDays", settings.retentionDays);
  // The required calls above are not checked one by one; the error comes out here, so partly
  // filled settings are never returned.
  if (auto done = fields.finish(); !done) return std::unexpected(done.error());
  return settings;
}

}  // namespace corvell
