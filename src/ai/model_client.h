#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "ai/ai_review_records.h"
#include "common/secret_text.h"

namespace corvell {

// The total time one request to the model service may take.
inline constexpr std::chrono::milliseconds kModelTimeLimit = std::chrono::seconds(45);

// The service a call goes to: the settings' base address and model name, and the stored key
// (none: the request carries no key).
struct ModelService {
  std::string baseUrl;
  std::string model;
  std::optional<SecretText> key;
};

// Asks an OpenAI-compatible chat-completions service for a review or a connection test: one
// request per call, no retry.
class ModelClient {
 public:
  explicit ModelClient(std::chrono::milliseconds time_limit = kModelTimeLimit)
      : time_limit_(time_limit) {}

  // A review of `artifacts`, or the connection test when there are none (nullopt).
  [[nodiscard]] std::expected<AiReviewResult, std::string> ask_model(
      const ModelService& service, std::optional<std::span<const AiArtifact>> artifacts) const;

 private:
  std::chrono::milliseconds time_limit_;
};

// The findings as the review prompt carries them: a compact JSON array.
[[nodiscard]] std::expected<std::string, std::string> review_metadata(
    std::span<const AiArtifact> artifacts);

// The answer text of a 2xx response body: the string at /choices/0/message/content, trimmed of
// white space at both ends; or the error text saying why the body has none.
[[nodiscard]] std::expected<std::string, std::string> read_model_answer(std::string_view body);

}  // namespace corvell
