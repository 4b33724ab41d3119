/*
 * Sends one chat-completions request and turns the reply into answer text or a readable error.
 * ask_model builds the user message, wraps it together with the system prompt, posts it, and then
 * sorts failures by transport stage, HTTP status and body shape before the text is extracted. A
 * call changes no state in the client; it reads only the time limit.
 */
#include "ai/model_client.h"

#include "ai/chat_endpoint.h"
#include "ai/review_prompts.h"
#include "ai/status_text.h"
#include "common/unicode.h"
#include "platform/http_client.h"

namespace corvell {
namespace {

// The answer of a service whose body is longer than the client reads.
static_assert(platform::kMaxResponseBytes == std::size_t{4} * 1024 * 1024);
// The text spells the limit out, so the assertion above breaks the build when kMaxResponseBytes
// changes and this wording has to follow.
constexpr char kAnswerTooLargeText[] = "模型响应超过 4 MiB，已停止读取，请检查模型服务地址";

// No list at all means a connection test, while an empty list is an error asking for a selection.
// Merging the two would turn a review with nothing selected into a connection test.
std::expected<std::string, std::string> user_message(
    std::optional<std::span<const AiArtifact>> artifacts) {
  if (!artifacts) return std::string(kConnectionTestPrompt);
  if (artifacts->empty()) return std::unexpected(std::string("请先选择至少一个扫描项"));
  auto metadata = review_metadata(*artifacts);
  if (!metadata) return std::unexpected(metadata.error());
  return std::string(kReviewPrompt) + *metadata;
}

// The metadata inside `user` is already JSON text. Here it becomes a string value, so its quotes
// are escaped once more and the service receives text, not nested objects.
std::string request_body(const std::string& model, const std::string& user) {
  Json body = Json::object();
  body["model"] = model;
  body["messages"] = Json::array({
      Json{{"role", "system"}, {"content", kSystemPrompt}},
      Json{{"role", "user"}, {"content", user}},
  });
  body["temperature"] = 0.2;
  body["max_tokens"] = 800;
  // read_model_answer parses the body as one JSON value, so the answer must not arrive as a stream
  // of events.
  body["stream"] = false;
  return json::render_compact(body);
}

// The string at /choices/0/message/content, if there is one.
const Json* answer_content(const Json& response) {
  // Each level's type is checked before the next lookup, since the service decides the shape. The
  // returned pointer points into `response` and is valid only as long as that is.
  if (!response.is_object()) return nullptr;
  const auto choices = response.find("choices");
  if (choices == response.end() || !choices->is_array() || choices->empty()) return nullptr;
  const Json& first = choices->front();
  if (!first.is_object()) return nullptr;
  const auto message = first.find("message");
  if (message == first.end() || !message->is_object()) return nullptr;
  const auto content = message->find("content");
  if (content == message->end() || !content->is_string()) return nullptr;
  return &*content;
}

}  // namespace

std::expected<std::string, std::string> review_metadata(std::span<const AiArtifact> artifacts) {
  try {
    Json list = Json::array();
    for (const auto& artifact : artifacts) list.push_back(Json(artifact));
    return json::render_compact(list);
  } catch (const std::exception& error) {
    return std::unexpected("无法整理扫描元数据：" + std::string(error.what()));
  }
}

std::expected<AiReviewResult, std::string> ModelClient::ask_model(
    const ModelService& service, std::optional<std::span<const AiArtifact>> artifacts) const {
  auto client = platform::HttpClient::create(time_limit_);
  if (!client) return std::unexpected("无法初始化网络请求：" + client.error());
  // Built before posting, so an empty selection returns its error without a request going out.
  auto user = user_message(artifacts);
  if (!user) return std::unexpected(user.error());
  const auto body = request_body(service.model, *user);
  const auto endpoint = chat_endpoint(service.baseUrl);

  auto response = client->post_json(endpoint, body, service.key ? &*service.key : nullptr);
  if (!response) {
    const auto& failure = response.error();
    if (failure.stage == platform::HttpFailure::Stage::send) {
      return std::unexpected("无法连接模型服务：" + failure.description);
    }
    if (failure.stage == platform::HttpFailure::Stage::too_large) {
      return std::unexpected(std::string(kAnswerTooLargeText));
    }
    // The answer began but could not be read to its end (a time limit, a dropped connection).
    return std::unexpected("模型响应读取中断：" + failure.description);
  }
  // A 404, for example, is reported by number and phrase; its body is not included in the error.
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("模型服务返回 HTTP " + status_text(response->status) +
                           "，请检查地址、模型名和密钥");
  }
  auto answer = read_model_answer(response->body);
  if (!answer) return std::unexpected(answer.error());
  return AiReviewResult{std::move(*answer), service.model};
}

std::expected<std::string, std::string> read_model_answer(std::string_view body) {
  auto parsed = json::parse_strict(body);
  if (!parsed) return std::unexpected("模型响应不是有效 JSON：" + parsed.error());
  const Json* content = answer_content(*parsed);
  if (content == nullptr) {
    return std::unexpected(std::string("模型响应缺少 choices[0].message.content"));
  }
  // Copied because `content` belongs to `parsed`, which ends with this function. An empty string
  // counts as an answer, not an error.
  return std::string(trim_whitespace(content->get_ref<const std::string&>()));
}

}  // namespace corvell
