#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace corvell {

// One finding as sent for review: metadata only, never contents or paths.
struct AiArtifact {
  std::string name;
  std::string category;
  std::string source;
  std::uint64_t sizeBytes = 0;
  std::optional<std::int64_t> ageDays;  // unknown when missing or null
  std::string risk;
};

// The argument of review_with_ai.
struct AiReviewRequest {
  std::vector<AiArtifact> artifacts;
};

// The answer of review_with_ai and test_ai_connection.
struct AiReviewResult {
  std::string message;  // the model's answer, trimmed
  std::string model;    // the model name from the settings
};

// name, category, source, sizeBytes, ageDays (null when unknown), risk.
void to_json(Json& out, const AiArtifact& artifact);
// message, model.
void to_json(Json& out, const AiReviewResult& result);

namespace json {
template <>
struct Codec<AiArtifact> {
  static std::expected<AiArtifact, std::string> decode(const Json& value);
};
template <>
struct Codec<AiReviewRequest> {
  static std::expected<AiReviewRequest, std::string> decode(const Json& value);
};
}  // namespace json

}  // namespace corvell
