#pragma once

// The model commands as the host runs them: the settings and the key, read afresh on every call,
// handed to the model client.

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "ai/ai_review_records.h"
#include "ai/model_client.h"
#include "host/host_handle.h"

namespace corvell {

// Asks the service of the host's settings, with the stored key, for a review of `artifacts` or
// the connection test (nullopt). A settings or key failure ends the call before any request.
[[nodiscard]] std::expected<AiReviewResult, std::string> ask_model(
    const HostHandle& host, const ModelClient& client,
    std::optional<std::span<const AiArtifact>> artifacts);

// Command review_with_ai.
[[nodiscard]] std::expected<AiReviewResult, std::string> review_with_ai(
    const HostHandle& host, const AiReviewRequest& request);

// Command test_ai_connection.
[[nodiscard]] std::expected<AiReviewResult, std::string> test_ai_connection(const HostHandle& host);

}  // namespace corvell
