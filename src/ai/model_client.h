#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "ai/ai_review_records.h"
#include "host/host_handle.h"

namespace corvell {

// The total time one request to the model service may take.
inline constexpr std::chrono::milliseconds kModelTimeLimit = std::chrono::seconds(45);

// Asks the OpenAI-compatible chat-completions service of the settings, with the stored key, for
// a review or a connection test. Settings and key are read afresh on every call; one request per
// call, no retry.
class ModelClient {
 public:
  explicit ModelClient(std::chrono::milliseconds time_limit = kModelTimeLimit)
      : time_limit_(time_limit) {}

  // A review of `artifacts`, or the connection test when there are none (nullopt).
  [[nodiscard]] std::expected<AiReviewResult, std::string> ask_model(
      const HostHandle& host, std::optional<std::span<const AiArtifact>> artifacts) const;

 private:
  std::chrono::milliseconds time_limit_;
};

// The findings as the review prompt carries them: a compact JSON array.
[[nodiscard]] std::expected<std::string, std::string> review_metadata(
    std::span<const AiArtifact> artifacts);

// The answer text of a 2xx response body: the string at /choices/0/message/content, trimmed of
// white space at both ends; or the error text saying why the body has none.
[[nodiscard]] std::expected<std::string, std::string> read_model_answer(std::string_view body);

// Command review_with_ai.
[[nodiscard]] std::expected<AiReviewResult, std::string> review_with_ai(
    const HostHandle& host, const AiReviewRequest& request);

// Command test_ai_connection.
[[nodiscard]] std::expected<AiReviewResult, std::string> test_ai_connection(const HostHandle& host);

}  // namespace corvell
