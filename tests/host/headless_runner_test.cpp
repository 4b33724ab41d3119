// The headless runner's line protocol, spoken with a real child process.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/json.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using testing::lines_of;
using testing::run_child;
using testing::TempDir;

// The child finds its quarantine in the local application folder the test points at `data`.
testing::ChildResult run_headless(const std::string& input, const TempDir& data) {
  testing::ScopedEnv env;
  env.set_app_folder(testing::AppFolder::local, data.path());
  return run_child(CORVELL_HEADLESS_PATH, {}, input);
}

TEST(HeadlessRunner, ListsAnEmptyQuarantineAndCreatesItsFolder) {
  TempDir data;
  auto child = run_headless("{\"id\":1,\"command\":\"list_quarantine\"}\n", data);
  EXPECT_EQ(child.exit_code, 0) << child.err;
  EXPECT_EQ(child.out, "{\"id\":1,\"ok\":true,\"result\":[]}\n");
  EXPECT_TRUE(std::filesystem::is_directory(data / "com.corvell.desktop" / "quarantine"));
}

TEST(HeadlessRunner, AnswersEveryLineInOrderAndGoesOnAfterBadOnes) {
  TempDir data;
  const std::string input =
      "not json\n"
      "[1,2]\n"
      "\n"
      "{\"id\":\"a\",\"command\":\"no_such_command\",\"args\":{}}\n"
      "{\"id\":{\"n\":[2]},\"command\":\"list_quarantine\",\"args\":{\"request\":1}}\n"
      "{\"id\":3,\"command\":\"list_quarantine\",\"args\":[]}\n"
      "{\"id\":4}\n"
      "{\"id\":5,\"id\":6,\"command\":\"list_quarantine\"}\n"
      "{\"command\":\"list_quarantine\",\"args\":null}";  // last line without a line feed
  auto child = run_headless(input, data);
  EXPECT_EQ(child.exit_code, 0) << child.err;
  const auto lines = lines_of(child.out);
  ASSERT_EQ(lines.size(), 8U) << child.out;

  std::vector<Json> answers;
  for (const auto& line : lines) {
    auto parsed = json::parse_strict(line);
    ASSERT_TRUE(parsed) << line;
    answers.push_back(*parsed);
  }
  const Json expected_ids[] = {nullptr, nullptr, "a", Json{{"n", {2}}}, 3, 4, nullptr, nullptr};
  const bool expected_ok[] = {false, false, false, true, false, false, false, true};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i]["id"], expected_ids[i]) << lines[i];
    EXPECT_EQ(answers[i]["ok"], expected_ok[i]) << lines[i];
    EXPECT_EQ(answers[i].contains("error"), !expected_ok[i]) << lines[i];
  }
  EXPECT_EQ(answers[2]["error"], "unknown command `no_such_command`");
  EXPECT_EQ(answers[3]["result"], Json::array());
  EXPECT_EQ(lines[7], "{\"id\":null,\"ok\":true,\"result\":[]}");
}

TEST(HeadlessRunner, RefusesDeeplyNestedRequestsAndGoesOn) {
  TempDir data;
  const std::string deep(100'000, '[');
  const std::string input = "{\"id\":" + deep + "1" + std::string(100'000, ']') +
                            ",\"command\":\"list_quarantine\"}\n"
                            "{\"id\":2,\"command\":\"list_quarantine\",\"args\":{\"request\":" +
                            deep +
                            "}}\n"
                            "{\"id\":3,\"command\":\"list_quarantine\"}\n";
  auto child = run_headless(input, data);
  EXPECT_EQ(child.exit_code, 0) << child.err;
  const auto lines = lines_of(child.out);
  ASSERT_EQ(lines.size(), 3U) << child.out.substr(0, 400);
  const std::string refused =
      R"({"id":null,"ok":false,"error":"request is not valid JSON: arrays and objects nested )"
      R"(deeper than 256 levels"})";
  EXPECT_EQ(lines[0], refused);
  EXPECT_EQ(lines[1], refused);
  EXPECT_EQ(lines[2], R"({"id":3,"ok":true,"result":[]})");
}

}  // namespace
}  // namespace corvell
