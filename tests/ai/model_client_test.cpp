/*
 * Exercises ask_model over real HTTP against a local server. A test typically starts the server
 * with a canned response, saves its address through use_service and makes the call, then compares
 * the answer or the error text, and in some cases the request the server recorded. Settings reach
 * the client through the settings file and the key through the keyring, so the fixture redirects
 * the first and supplies its own for the second. Error texts are part of what is tested, so
 * rewording one means changing it here too.
 */
#include "ai/model_client.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/ai_commands.h"
#include "host/runtime.h"
#include "host/settings_commands.h"
#include "platform/http_client.h"
#include "settings/api_key_vault.h"
#include "settings/settings_store.h"
#include "support/fake_secret_store.h"
#include "support/local_http_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_keyring.h"

namespace corvell {
namespace {

using testing::chat_answer;
using testing::http_response;
using testing::LocalHttpServer;
using namespace std::chrono_literals;

// Has to match the client's system prompt byte for byte, because the review test compares the
// whole request body.
constexpr char kSystemPrompt[] =
    "你是电脑存储清理的安全复核助手。你只能提供建议，不能要求或声称执行删除。优先保护源码、配置、"
    "凭据、聊天记录、数据库与无法复现的交付物。回答使用简洁中文。";

// Settings in a temporary folder pointing at a local server; the key in the test keyring.
class ModelClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set_app_folder(testing::AppFolder::roaming, config_.path());
    env_.set("no_proxy", "127.0.0.1").set("NO_PROXY", "127.0.0.1");  // a proxy of the machine's
  }
  // A test that stored no key may have nothing to delete, so the result is ignored.
  void TearDown() override {
    if (auto entry = open_key_entry(host_)) (void)delete_api_key(*entry);
  }

  // Without a key the request asks for any stored one to be cleared, so a repeated call does not
  // inherit it. A failed ASSERT leaves only this helper; the calling test goes on.
  void use_service(const std::string& base_url, const char* key = nullptr) {
    SaveSettingsRequest request;
    request.llmBaseUrl = base_url;
    request.llmModel = "test-model";
    request.retentionDays = 30;
    if (key != nullptr) request.apiKey.emplace(key);
    request.clearApiKey = key == nullptr;
    auto saved = save_settings(host_, request);
    ASSERT_TRUE(saved) << saved.error();
  }

  // Passing a span, even an empty one, asks for a review; the connection test passes nullopt
  // instead. The span views the by-value parameter, which lives until the call has returned.
  std::expected<AiReviewResult, std::string> review(std::vector<AiArtifact> artifacts,
                                                    std::chrono::milliseconds limit = 45s) const {
    return ask_model(host_, ModelClient(limit), std::span<const AiArtifact>(artifacts));
  }

  // Members are built in this order and destroyed in reverse: runtime_ exists before host_
  // receives it and outlives it, and env_ goes before the folder it points to.
  testing::TempDir config_;
  testing::ScopedEnv env_;
  Runtime runtime_{1, 1};
  HostHandle host_{runtime_, nullptr, testing::test_keyring()};
};

TEST_F(ModelClientTest, SendsTheReviewRequestAndReturnsTheTrimmedAnswer) {
  LocalHttpServer server(chat_answer("  建议清理：全部。\n"));
  // The doubled trailing slash must vanish: "/v1//" has to arrive as "/v1/chat/completions". No
  // key is given, so the request must carry no authorization header either.
  use_service(server.base_url() + "/v1//");
  auto result = review({
      {"node_modules", "dependencies", "npm", 1048576, 12, "low"},
      {"a\"b", "cache", "浏览器", 0, std::nullopt, "high"},
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(Json(*result).dump(), R"({"message":"建议清理：全部。","model":"test-model"})");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1U);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/v1/chat/completions");
  EXPECT_EQ(request.headers.at("content-type"), "application/json");
  EXPECT_FALSE(request.headers.contains("authorization"));
  // The metadata is JSON embedded in the prompt text: the quote in a"b is escaped, a missing age
  // is written as null, and the Chinese source name stays plain UTF-8.
  const std::string user =
      "请复核这些待清理项。只依据给出的元数据判断，不要假设文件内容。按\u201C建议清理 / 建议保留 / "
      "需要人工确认\u201D总结，并用一句话说明总风险。\n元数据："
      R"([{"name":"node_modules","category":"dependencies","source":"npm","sizeBytes":1048576,)"
      R"("ageDays":12,"risk":"low"},{"name":"a\"b","category":"cache","source":"浏览器",)"
      R"("sizeBytes":0,"ageDays":null,"risk":"high"}])";
  const Json expected = {
      {"model", "test-model"},
      {"messages", Json::array({Json{{"role", "system"}, {"content", kSystemPrompt}},
                                Json{{"role", "user"}, {"content", user}}})},
      {"temperature", 0.2},
      {"max_tokens", 800},
      {"stream", false}};
  // Bodies are compared as text, so the order of the members counts as well as their values.
  EXPECT_EQ(request.body, json::render_compact(expected));
}

TEST_F(ModelClientTest, TheConnectionTestSendsItsPromptWithTheStoredKey) {
  LocalHttpServer server(chat_answer("连接正常：Corvell"));
  // The address already ends in the chat path, so only its last slash may go. The key holds
  // non-ASCII characters, which must survive both the keyring and the request header unchanged.
  use_service(server.base_url() + "/v1/chat/completions/", "sk-test-密钥");
  auto result = ask_model(host_, ModelClient(), std::nullopt);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->message, "连接正常：Corvell");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].target, "/v1/chat/completions");
  EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer sk-test-密钥");
  auto body = json::parse_strict(requests[0].body);
  ASSERT_TRUE(body);
  // Index 1 is the user message; the system message comes before it.
  EXPECT_EQ((*body)["messages"][1]["content"],
            "这是一次连接测试。请只回复\u201C连接正常：Corvell\u201D。");
}

TEST_F(ModelClientTest, ReportsUnusableAnswersWithTheirTexts) {
  const std::string check = "，请检查地址、模型名和密钥";
  struct Case {
    std::string response;
    std::string error;  // the start of the error; empty when the answer is accepted
  };
  // The status words come from the code, not from the server: 404 sent with "Nope" is reported as
  // "Not Found", and 599 as unknown. An empty list of choices, a content that is a number and a
  // body without choices all give the same error.
  const Case cases[] = {
      {http_response(404, "Nope", "application/json", chat_answer("ignored")),
       "模型服务返回 HTTP 404 Not Found" + check},
      {http_response(401, "Unauthorized", "text/plain", ""),
       "模型服务返回 HTTP 401 Unauthorized" + check},
      {http_response(599, "Odd", "text/plain", "x"),
       "模型服务返回 HTTP 599 <unknown status code>" + check},
      {http_response(200, "OK", "text/html", "<html><body>login</body></html>"),
       "模型响应不是有效 JSON："},
      {http_response(200, "OK", "application/json", ""), "模型响应不是有效 JSON："},
      {http_response(200, "OK", "application/json", R"({"choices":[]})"),
       "模型响应缺少 choices[0].message.content"},
      {http_response(200, "OK", "application/json", R"({"choices":[{"message":{"content":5}}]})"),
       "模型响应缺少 choices[0].message.content"},
      {http_response(200, "OK", "application/json", R"({"error":{"message":"x"}})"),
       "模型响应缺少 choices[0].message.content"},
      {chat_answer(" \n\t"), ""},  // an empty answer is an answer
  };
  for (const auto& c : cases) {
    LocalHttpServer server(c.response);
    use_service(server.base_url());
    auto result = review({{"n", "c", "s", 1, 1, "low"}});
    if (c.error.empty()) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(result->message, "");
    } else {
      ASSERT_FALSE(result) << c.response;
      // Only the start is compared, because a parse error goes on with details after the colon.
      EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    }
  }
}

TEST_F(ModelClientTest, ReportsServicesThatCannotBeReachedOrStall) {
  std::string closed_url;
  {
    // The server ends with this block, which leaves an address where nothing answers.
    LocalHttpServer closed("");
    closed_url = closed.base_url();
  }
  use_service(closed_url);
  auto refused = review({{"n", "c", "s", 1, 1, "low"}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("无法连接模型服务：")) << refused.error();

  struct Case {
    std::string sent_before_stalling;
    std::string error;
  };
  // The error depends on how far the exchange got before the time limit. Silence counts as a
  // failed connection; headers followed by 5 of the 100 announced body bytes count as an
  // interrupted read.
  const Case cases[] = {
      {"", "无法连接模型服务：Timeout was reached"},
      {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"cho",
       "模型响应读取中断：Timeout was reached"},
  };
  for (const auto& c : cases) {
    LocalHttpServer stalled(c.sent_before_stalling, LocalHttpServer::Mode::stall);
    use_service(stalled.base_url());
    // The short limit replaces the default 45 seconds, which each stalled case would otherwise
    // wait out.
    auto result = review({{"n", "c", "s", 1, 1, "low"}}, 300ms);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
  }
}

TEST_F(ModelClientTest, ReadsAnswersUpToFourMebibytesAndStopsAtLongerOnes) {
  const std::string too_large = "模型响应超过 4 MiB，已停止读取，请检查模型服务地址";
  const auto empty = chat_answer("");
  // The 4 is the length of the blank-line separator itself. If it began at offset 80 of a 130-byte
  // response, the body would be 46 bytes, and a text of the limit minus 46 letters would fill the
  // body exactly to the limit. The letter a needs no escaping, so one letter is one byte.
  const std::size_t frame = empty.size() - empty.find("\r\n\r\n") - 4;  // the body around the text
  const std::string at_limit(platform::kMaxResponseBytes - frame, 'a');
  struct Case {
    std::string response;
    LocalHttpServer::Mode mode;
    std::string error;  // empty when the answer is accepted
  };
  // The limit is inclusive: a body of exactly that size is read, and one more letter is refused.
  const Case cases[] = {
      {chat_answer(at_limit), LocalHttpServer::Mode::answer, ""},
      {chat_answer(at_limit + "a"), LocalHttpServer::Mode::answer, too_large},
      // 200 MB announced: refused at once, without waiting for the rest.
      {"HTTP/1.1 200 OK\r\nContent-Length: 209715200\r\n\r\n{\"choices\":",
       LocalHttpServer::Mode::stall, too_large},
  };
  for (const auto& c : cases) {
    LocalHttpServer server(c.response, c.mode);
    use_service(server.base_url());
    auto result = review({{"n", "c", "s", 1, 1, "low"}});
    if (c.error.empty()) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(result->message, at_limit);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

// No Content-Length announces the size, so the excess of one byte shows only while the body is
// being received. The body is all spaces, and the size error must come rather than one about
// invalid JSON.
TEST_F(ModelClientTest, AnAnswerWithoutALengthIsStoppedPastTheLimit) {
  // Read until the connection closes, stopped past the limit.
  LocalHttpServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" +
                         std::string(platform::kMaxResponseBytes + 1, ' '));
  use_service(server.base_url());
  auto result = review({{"n", "c", "s", 1, 1, "low"}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "模型响应超过 4 MiB，已停止读取，请检查模型服务地址");
}

TEST_F(ModelClientTest, SpeaksOnlyHttpAndHttpsEvenToAHandEditedAddress) {
  // Writing the file directly goes past save_settings. The "#" turns the chat path added later
  // into a URL fragment, so the address would still name the local file.
  testing::write_text(config_ / "com.corvell.desktop" / "settings.json",
                      R"({"llmBaseUrl": "file:///etc/passwd#", "llmModel": "m", )"
                      R"("customPaths": [], "retentionDays": 30})");
  auto result = review({{"n", "c", "s", 1, 1, "low"}});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("无法连接模型服务：")) << result.error();
}

TEST_F(ModelClientTest, RefusesAnEmptyReviewWithoutARequest) {
  LocalHttpServer server(chat_answer("x"));
  use_service(server.base_url());
  // An empty list is an error, unlike nullopt, which sends the connection prompt.
  auto result = review({});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "请先选择至少一个扫描项");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ModelClientTest, SettingsAndKeyFailuresEndTheCallBeforeAnyRequest) {
  LocalHttpServer server(chat_answer("x"));
  use_service(server.base_url());
  auto store = std::make_shared<testing::FakeSecretStore>();
  store->fail(testing::FakeSecretStore::Operation::read, "locked");
  // Shares the runtime and the saved settings with host_, so the settings load and the failing key
  // read is what ends the call.
  const HostHandle locked(runtime_, nullptr, store);
  EXPECT_EQ(ask_model(locked, ModelClient(), std::nullopt).error(), "无法读取 API 密钥：locked");

  // Back on host_, whose keyring works, the emptied settings file is now the only cause of
  // failure.
  testing::write_text(config_ / "com.corvell.desktop" / "settings.json", "{}");
  EXPECT_EQ(ask_model(host_, ModelClient(), std::nullopt).error(),
            "设置文件格式无效：missing field `llmBaseUrl`");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace corvell
