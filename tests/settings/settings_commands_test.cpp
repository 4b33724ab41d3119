// save_settings, get_settings, review_with_ai and test_ai_connection through corvell-headless,
// with the real key item in the test keyring and a local model service.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/json.h"
#include "support/child_process.h"
#include "support/local_http_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_keyring.h"

namespace corvell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Feeds JSON command lines to the headless program and follows one settings file and one key item
// through a whole life: refused saves, a real save, model calls, and clearing. Each stage is a new
// child process, so only the home folder and the keyring carry state from one to the next, and the
// stages depend on their order. At the end the printed output and the files under the home folder
// are searched for the key.
constexpr char kKey[] = "sk-headless-7f3a9c2e51";

// Runs the lines and returns the answers by id, with everything the child printed.
struct Run {
  // Keyed by id, so the checks do not depend on the order in which the answers were printed.
  std::map<std::string, Json> answers;
  std::string output;
};

// Both application folders are pointed into home before the child starts, so it does not touch the
// user's own settings. A line that is not strict JSON fails the test and is left out of the
// answers.
Run run_headless(const std::vector<Json>& lines, const TempDir& home) {
  std::string input;
  for (const auto& line : lines) input += json::render_compact(line) + "\n";
  testing::ScopedEnv env;
  env.set_app_folder(testing::AppFolder::roaming, home / "config")
      .set_app_folder(testing::AppFolder::local, home / "data");
  // The proxy exception is given in both spellings because programs differ in which one they read.
  // Without it a proxy set on the machine could catch the calls to the local service.
  auto child = testing::run_child(CORVELL_HEADLESS_PATH, {}, input,
                                  {{"no_proxy", "127.0.0.1"}, {"NO_PROXY", "127.0.0.1"}});
  EXPECT_EQ(child.exit_code, 0) << child.err;
  // Standard output and standard error are joined, so the search for the key covers both.
  Run run{{}, child.out + child.err};
  for (const auto& line : testing::lines_of(child.out)) {
    auto answer = json::parse_strict(line);
    EXPECT_TRUE(answer) << line;
    if (answer) run.answers[(*answer)["id"].get<std::string>()] = *answer;
  }
  return run;
}

Json call(const std::string& id, const std::string& command, Json args = Json::object()) {
  return Json{{"id", id}, {"command", command}, {"args", std::move(args)}};
}

// Wraps the arguments under "request". The review command takes the same wrapper, so this is used
// for it too.
Json save(Json request) {
  return Json{{"request", std::move(request)}};
}

// The model name has blanks around it on purpose: the saved view must show "headless-model".
Json settings_request(const std::string& base_url) {
  return Json{{"llmBaseUrl", base_url},
              {"llmModel", " headless-model "},
              {"customPaths", Json::array({"/srv/work"})},
              {"retentionDays", 14},
              {"clearApiKey", false}};
}

TEST(SettingsCommands, RoundTripTheSettingsAndKeyAndNeverShowTheKey) {
  TempDir home;
  testing::LocalHttpServer service(testing::chat_answer("\n 建议保留全部。 "));
  const auto settings_file = home / "config" / "com.corvell.desktop" / "settings.json";

  auto without_clear = settings_request(service.base_url());
  without_clear.erase("clearApiKey");
  // The trailing slash is part of the test. The address saved from "/v1/" must come back as "/v1",
  // the same as the one saved without it.
  auto with_key = settings_request(service.base_url() + "/v1/");
  with_key["apiKey"] = std::string(" ") + kKey + " ";
  auto unknown_member = settings_request(service.base_url() + "/v1");
  unknown_member["theme"] = "dark";
  unknown_member["apiKey"] = nullptr;
  // The path is a marker that must not turn up in any request body sent to the model service.
  const Json artifact = {{"name", "dist"},    {"category", "build"}, {"source", "vite"},
                         {"sizeBytes", 2048}, {"risk", "medium"},    {"path", "/never/sent"}};

  auto refused = run_headless(
      {
          call("defaults", "get_settings", Json{{"ignored", 1}}),
          call("no-request", "save_settings", Json{{"settings", settings_request("http://x")}}),
          call("no-clear", "save_settings", save(without_clear)),
      },
      home);
  // Counted before the lookups, because operator[] on a map quietly adds an empty answer for a
  // missing id.
  ASSERT_EQ(refused.answers.size(), 3U) << refused.output;
  // Neither reading the defaults nor the two refused saves may create the file.
  EXPECT_FALSE(fs::exists(settings_file));
  EXPECT_EQ(refused.answers["defaults"]["result"],
            json::parse_strict(R"({"llmBaseUrl":"https://api.openai.com/v1",)"
                               R"("llmModel":"gpt-4.1-mini","customPaths":[],"retentionDays":30,)"
                               R"("hasApiKey":false})")
                .value());
  EXPECT_EQ(refused.answers["no-request"]["error"],
            "invalid argument `request` of command `save_settings`: missing field `request`");
  EXPECT_EQ(refused.answers["no-clear"]["error"],
            "invalid argument `request` of command `save_settings`: missing field `clearApiKey`");

  // Settings commands take effect in their request order; the review units start once they
  // have answered.
  auto first = run_headless(
      {
          call("store", "save_settings", save(with_key)),
          call("keep", "save_settings", save(unknown_member)),
          call("read", "get_settings"),
      },
      home);
  // A separate process, so the address, model and key it uses must come from what the first one
  // stored.
  auto reviews = run_headless(
      {
          call("empty-review", "review_with_ai", save(Json{{"artifacts", Json::array()}})),
          call("review", "review_with_ai", save(Json{{"artifacts", Json::array({artifact})}})),
          call("test", "test_ai_connection"),
      },
      home);
  auto& answers = first.answers;
  ASSERT_EQ(answers.size(), 3U) << first.output;
  for (auto& [id, answer] : reviews.answers) answers[id] = answer;
  // Three answers from each run with six different ids; a missing answer would leave fewer.
  ASSERT_EQ(answers.size(), 6U) << reviews.output;
  const Json view = {{"llmBaseUrl", service.base_url() + "/v1"},
                     {"llmModel", "headless-model"},
                     {"customPaths", Json::array({"/srv/work"})},
                     {"retentionDays", 14},
                     {"hasApiKey", true}};
  EXPECT_EQ(answers["store"]["result"], view);
  EXPECT_EQ(answers["keep"]["result"], view);  // a null apiKey: the stored key stays
  EXPECT_EQ(answers["read"]["result"], view);
  EXPECT_EQ(answers["empty-review"]["error"], "请先选择至少一个扫描项");
  EXPECT_EQ(answers["review"]["result"],
            (Json{{"message", "建议保留全部。"}, {"model", "headless-model"}}));
  EXPECT_EQ(answers["test"]["result"]["message"], "建议保留全部。");

  // The key item is the product's own, stored trimmed, and is sent only as the bearer token.
  EXPECT_EQ(testing::keyring_lookup("com.corvell.desktop.llm", "api-key"), kKey);
  const auto requests = service.requests();
  // Three review and test commands ran but only two reached the service, because the empty review
  // is refused before anything is sent.
  ASSERT_EQ(requests.size(), 2U);
  for (const auto& request : requests) {
    EXPECT_EQ(request.headers.at("authorization"), std::string("Bearer ") + kKey);
    EXPECT_EQ(request.body.find(kKey), std::string::npos);
    EXPECT_EQ(request.body.find("/never/sent"), std::string::npos);
  }

  auto cleared_request = settings_request(service.base_url());
  cleared_request["clearApiKey"] = true;
  // A new key sent together with the clear flag must not be stored, since clearing wins.
  cleared_request["apiKey"] = "sk-replacement-ignored";
  auto second = run_headless(
      {call("clear", "save_settings", save(cleared_request)), call("after", "get_settings")}, home);
  EXPECT_EQ(second.answers["clear"]["result"]["hasApiKey"], false) << second.output;
  EXPECT_EQ(second.answers["after"]["result"]["hasApiKey"], false);
  EXPECT_EQ(testing::keyring_lookup("com.corvell.desktop.llm", "api-key"), std::nullopt);

  // Nothing the program printed or wrote holds the key.
  EXPECT_EQ(first.output.find(kKey), std::string::npos);
  EXPECT_EQ(second.output.find(kKey), std::string::npos);
  // The configuration and data folders both lie under home, so the walk covers the settings file
  // and whatever else the program wrote there.
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(testing::read_text(entry.path()).find(kKey), std::string::npos) << entry.path();
    }
  }
  // Shows that the walk above had at least the settings file to look at.
  EXPECT_TRUE(fs::exists(settings_file));
}

}  // namespace
}  // namespace corvell
