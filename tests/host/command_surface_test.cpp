/*
 * Checks how a command travels from its name and JSON arguments to one answer. Names are matched
 * exactly and an unknown one leaves the responder unused, so the caller can still answer.
 * Arguments pass through a typed decoder whose error texts are compared word for word. Blocking
 * work runs on another thread and comes back as a result, a refusal or a failure text. The small
 * PathsRequest record serves as both request and result, which is why it has a decoder and a
 * to_json.
 */
#include "host/command_surface.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "host/command_support.h"
#include "support/test_host.h"

namespace corvell {

// A small argument record, decoded like every command's request.
struct PathsRequest {
  std::vector<std::string> paths;
  bool operator==(const PathsRequest&) const = default;
};

void to_json(Json& out, const PathsRequest& request) {
  out = Json{{"paths", request.paths}};
}

template <>
struct json::Codec<PathsRequest> {
  static std::expected<PathsRequest, std::string> decode(const Json& value) {
    PathsRequest request;
    // Field errors are not checked one by one; finish reports them after the reads, so it must be
    // called before the record is used.
    Fields fields(value);
    fields.required("paths", request.paths);
    if (auto done = fields.finish(); !done) return std::unexpected(done.error());
    return request;
  }
};

namespace {

using testing::TestHost;

TEST(CommandSurface, UnknownNamesAreLeftToTheBridge) {
  TestHost host;
  Responder responder([](CommandResult) {});
  EXPECT_FALSE(handle_command("List_Quarantine", Json::object(), host.host(), responder));
  EXPECT_FALSE(handle_command("", Json::object(), host.host(), responder));
  // A refused name must not consume the responder, or the caller could not send its own error.
  EXPECT_TRUE(responder.pending());
  EXPECT_EQ(host.call("list_quarantine ").error(), "unknown command `list_quarantine `");
}

TEST(CommandSurface, RequestIsDecodedByMemberName) {
  const auto decode = [](const Json& args) {
    return commands::decode_request<PathsRequest>(args, "scan_artifacts");
  };
  // Members the record does not know are ignored at both levels, beside paths and beside request.
  EXPECT_EQ(decode(Json{{"request", {{"paths", {"/a", "/b"}}, {"unknown", 1}}}, {"other", 2}}),
            (PathsRequest{{"/a", "/b"}}));

  struct Case {
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {Json::object(),
       "invalid argument `request` of command `scan_artifacts`: missing field `request`"},
      {Json{{"request", Json::object()}},
       "invalid argument `request` of command `scan_artifacts`: missing field `paths`"},
      {Json{{"request", {{"paths", "/a"}}}},
       "invalid argument `request` of command `scan_artifacts`: field `paths`: invalid type: "
       "expected an array, found string"},
      {Json{{"request", nullptr}},
       "invalid argument `request` of command `scan_artifacts`: invalid type: expected an object, "
       "found null"},
      {Json::array(),
       "invalid argument `request` of command `scan_artifacts`: invalid type: expected an object, "
       "found array"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.args).error(), c.error) << c.args.dump();
}

CommandResult answer_blocking(
    const TestHost& host,
    std::move_only_function<std::expected<PathsRequest, std::string>()> work) {
  // The responder refers to this local promise. That holds because get waits for the answer before
  // the function returns and the promise goes away.
  std::promise<CommandResult> promise;
  auto answer = promise.get_future();
  commands::answer_from_blocking(
      host.host(), Responder([&promise](CommandResult r) { promise.set_value(std::move(r)); }),
      "扫描任务异常终止：", std::move(work));
  return answer.get();
}

TEST(CommandSurface, BlockingWorkAnswersWithItsResultOrTheTaskFailureText) {
  TestHost host;
  const auto caller = std::this_thread::get_id();
  auto ok = answer_blocking(host, [caller]() -> std::expected<PathsRequest, std::string> {
    EXPECT_NE(std::this_thread::get_id(), caller);
    return PathsRequest{{"/x"}};
  });
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, (Json{{"paths", {"/x"}}}));

  auto refused = answer_blocking(host, []() -> std::expected<PathsRequest, std::string> {
    return std::unexpected(std::string("目录不存在"));
  });
  // A refusal returned by the work arrives unchanged, while a thrown exception, as in the next
  // case, gets the task failure text in front.
  EXPECT_EQ(refused.error(), "目录不存在");

  auto panicked = answer_blocking(
      host, []() -> std::expected<PathsRequest, std::string> { throw std::runtime_error("boom"); });
  EXPECT_EQ(panicked.error(), "扫描任务异常终止：task panicked: boom");

  // The runtime keeps serving after a failed task.
  auto again = answer_blocking(
      host, []() -> std::expected<PathsRequest, std::string> { return PathsRequest{}; });
  EXPECT_TRUE(again.has_value());
}

TEST(CommandSurface, AResponderAnswersExactlyOnceEvenWhenDropped) {
  std::vector<CommandResult> answers;
  {
    Responder responder([&answers](CommandResult r) { answers.push_back(std::move(r)); });
    // The duty to answer moves along with the object, so the emptied responder must stay silent
    // when it is destroyed.
    Responder moved = std::move(responder);
    moved.complete(Json(1));
    moved.complete(Json(2));
  }
  {
    Responder dropped([&answers](CommandResult r) { answers.push_back(std::move(r)); });
  }
  // Two answers in total: 1 from the moved responder, whose second complete is ignored, and an
  // error from the one destroyed without an answer.
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(answers[0], Json(1));
  EXPECT_FALSE(answers[1].has_value());
}

}  // namespace
}  // namespace corvell
