// The headless runner's line protocol, spoken with a real child process.

#include "host/headless_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  // The override has to be alive while run_child runs, since the child takes its local application
  // folder from the environment it starts with. `env` therefore lives until the result has been
  // returned.
  testing::ScopedEnv env;
  env.set_app_folder(testing::AppFolder::local, data.path());
  return run_child(CORVELL_HEADLESS_PATH, {}, input);
}

// The request leaves out `args`, which is accepted. Listing also creates the quarantine folder
// below the application folder, so an empty result is an ordinary answer and not an error about a
// missing folder.
TEST(HeadlessRunner, ListsAnEmptyQuarantineAndCreatesItsFolder) {
  TempDir data;
  auto child = run_headless("{\"id\":1,\"command\":\"list_quarantine\"}\n", data);
  EXPECT_EQ(child.exit_code, 0) << child.err;
  EXPECT_EQ(child.out, "{\"id\":1,\"ok\":true,\"result\":[]}\n");
  EXPECT_TRUE(std::filesystem::is_directory(data / "com.corvell.desktop" / "quarantine"));
}

// Refusals answer at once, in the order of their lines; the listings answer when they are done.
TEST(HeadlessRunner, AnswersEveryLineAndGoesOnAfterBadOnes) {
  // Twelve lines go in and eleven answers come out, because the blank line is skipped without an
  // answer. Nine lines are refused and two are listed: the one whose id is an object, and the last
  // one, which has no id and no line feed. The explicit length of 45 keeps the NUL inside the
  // string: 36 bytes of JSON, the NUL, seven letters and the line feed. Without it the literal
  // would end at the NUL.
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
      "{\"id\":184467440737095516160000,\"command\":\"list_quarantine\"}\n"
      "{\"id\":1.5,\"command\":\"list_quarantine\"}\n" +
      std::string("{\"id\":7,\"command\":\"list_quarantine\"}\0garbage\n", 45) +
      "{\"command\":\"list_quarantine\",\"args\":null}";  // last line without a line feed
  auto child = run_headless(input, data);
  EXPECT_EQ(child.exit_code, 0) << child.err;
  const auto lines = lines_of(child.out);
  ASSERT_EQ(lines.size(), 11U) << child.out;

  // Refusals and listings are collected apart because only the refusals have a fixed order among
  // the answers.
  std::vector<Json> refused;
  std::vector<std::string> listed;
  for (const auto& line : lines) {
    auto parsed = json::parse_strict(line);
    ASSERT_TRUE(parsed) << line;
    // An answer carries `error` exactly when `ok` is false.
    EXPECT_EQ((*parsed)["ok"].get<bool>(), !parsed->contains("error")) << line;
    if ((*parsed)["ok"].get<bool>()) {
      listed.push_back(line);
    } else {
      refused.push_back(*parsed);
    }
  }
  // An id is echoed only if the request could be read and its id is acceptable. The unknown
  // command, the array as `args` and the missing command keep "a", 3 and 4. The line that is no
  // JSON, the array, the repeated id, the two bad numbers and the NUL line get null.
  const Json expected_ids[] = {nullptr, nullptr, "a", 3, 4, nullptr, nullptr, nullptr, nullptr};
  ASSERT_EQ(refused.size(), std::size(expected_ids));
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(refused[i]["id"], expected_ids[i]) << refused[i];
  }
  EXPECT_EQ(refused[2]["error"], "unknown command `no_such_command`");
  const std::string bad_id = "request id must not be a number with a fraction or beyond 64 bits";
  EXPECT_EQ(refused[6]["error"], bad_id);
  EXPECT_EQ(refused[7]["error"], bad_id);
  // The JSON before the NUL is 36 bytes long, so the NUL stands at column 37. The text before it
  // is a complete request, yet the line is refused as a whole.
  EXPECT_EQ(refused[8]["error"],
            "request is not valid JSON: unexpected NUL byte at line 1 column 37");
  // Listings may finish in either order, so they are sorted before comparing; `n` sorts before
  // `{`, which puts the null id first.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{R"({"id":null,"ok":true,"result":[]})",
                                              R"({"id":{"n":[2]},"ok":true,"result":[]})"}));
}

// A line longer than any request is answered with an error without being kept, and the next line
// is read as usual.
TEST(HeadlessRunner, RefusesAnOverlongLineAndReadsTheNext) {
  TempDir data;
  // The padding alone is as long as the limit, so the text around it pushes the line over. The
  // answer has a null id although the line starts with id 1, because an overlong line is never
  // parsed.
  std::string input = "{\"id\":1,\"command\":\"list_quarantine\",\"pad\":\"";
  input.append(kMaxRequestBytes, 'x');
  input += "\"}\n{\"id\":2,\"command\":\"list_quarantine\"}\n";
  auto child = run_headless(input, data);
  EXPECT_EQ(child.exit_code, 0) << child.err;
  EXPECT_EQ(lines_of(child.out),
            (std::vector<std::string>{
                R"({"id":null,"ok":false,"error":"request is longer than 33554432 bytes"})",
                R"({"id":2,"ok":true,"result":[]})"}));
}

TEST(HeadlessRunner, RefusesDeeplyNestedRequestsAndGoesOn) {
  TempDir data;
  // Both deep requests go far beyond the 256 levels allowed, once in the id and once in the
  // arguments. The second never closes its brackets, yet it gets the nesting error too: the depth
  // is refused before the end of the text is reached.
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
  // The output is cut to 400 characters so that an echoed id cannot flood the failure message.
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
