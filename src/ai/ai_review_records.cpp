/*
 * Converts the review records between C++ and JSON: artifacts go both ways, requests are read and
 * results are written. Decoding a request runs the artifact decoder on each list element through
 * the vector codec, so one bad artifact rejects the whole request.
 */
#include "ai/ai_review_records.h"

namespace corvell {

void to_json(Json& out, const AiArtifact& artifact) {
  out = Json::object();
  out["name"] = artifact.name;
  out["category"] = artifact.category;
  out["source"] = artifact.source;
  out["sizeBytes"] = artifact.sizeBytes;
  // An unknown age is written as null, which decode reads back as empty.
  out["ageDays"] = artifact.ageDays ? Json(*artifact.ageDays) : Json(nullptr);
  out["risk"] = artifact.risk;
}

void to_json(Json& out, const AiReviewResult& result) {
  out = Json::object();
  out["message"] = result.message;
  out["model"] = result.model;
}

std::expected<AiArtifact, std::string> json::Codec<AiArtifact>::decode(const Json& value) {
  AiArtifact artifact;
  Fields fields(value);
  fields.required("name", artifact.name);
  fields.required("category", artifact.category);
  fields.required("source", artifact.source);
  fields.required("sizeBytes", artifact.sizeBytes);
  fields.optional("ageDays", artifact.ageDays);
  fields.required("risk", artifact.risk);
  // Without this check a failed field would pass as its default, for example sizeBytes 0.
  if (auto done = fields.finish(); !done) return std::unexpected(done.error());
  return artifact;
}

std::expected<AiReviewRequest, std::string> json::Codec<AiReviewRequest>::decode(
    const Json& value) {
  AiReviewRequest request;
  Fields fields(value);
  fields.required("artifacts", request.artifacts);
  if (auto done = fields.finish(); !done) return std::unexpected(done.error());
  return request;
}

}  // namespace corvell
