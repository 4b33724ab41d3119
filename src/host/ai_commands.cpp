/*
 * Joins the stored settings and API key into one service description and passes it to the model
 * client. Both commands run through the same function and differ in the artifacts: an empty list
 * is still a review, while no list is the connection test.
 */
#include "host/ai_commands.h"

#include "host/settings_commands.h"

namespace corvell {

std::expected<AiReviewResult, std::string> ask_model(
    const HostHandle& host, const ModelClient& client,
    std::optional<std::span<const AiArtifact>> artifacts) {
  // Settings are read before the key, so if both would fail, the settings error is returned.
  auto settings = load_settings(host);
  if (!settings) return std::unexpected(settings.error());
  auto key = read_api_key(host);
  if (!key) return std::unexpected(key.error());
  const ModelService service{std::move(settings->llmBaseUrl), std::move(settings->llmModel),
                             std::move(*key)};
  return client.ask_model(service, artifacts);
}

std::expected<AiReviewResult, std::string> review_with_ai(const HostHandle& host,
                                                          const AiReviewRequest& request) {
  return ask_model(host, ModelClient(), std::span<const AiArtifact>(request.artifacts));
}

std::expected<AiReviewResult, std::string> test_ai_connection(const HostHandle& host) {
  return ask_model(host, ModelClient(), std::nullopt);
}

}  // namespace corvell
