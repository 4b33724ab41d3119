/*
 * Turns the JSON argument of a save into a typed request, with the key held as a SecretText.
 */
#include "settings/save_settings_request.h"

namespace corvell {

std::expected<SecretText, std::string> json::Codec<SecretText>::decode(const Json& value) {
  if (!value.is_string()) return std::unexpected(type_mismatch("a string", value));
  // The type check must come first, as get_ref throws on another type. It lends the JSON value's
  // own string, so no further plain copy is made here.
  return SecretText(value.get_ref<const std::string&>());
}

std::expected<SaveSettingsRequest, std::string> json::Codec<SaveSettingsRequest>::decode(
    const Json& value) {
  SaveSettingsRequest request;
  Fields fields(value);
  fields.required("llmBaseUrl", request.llmBaseUrl);
  fields.required("llmModel", request.llmModel);
  fields.required("customPaths", request.customPaths);
  fields.required("retentionDays", request.retentionDays);
  fields.optional("apiKey", request.apiKey);
  fields.required("clearApiKey", request.clearApiKey);
  if (auto done = fields.finish(); !done) return std::unexpected(done.error());
  return request;
}

}  // namespace corvell
