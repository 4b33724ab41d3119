// Model calls wait on the model service outside the threads every other command needs: a service
// that never answers delays nothing else.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "host/command_surface.h"
#include "host/host_handle.h"
#include "host/runtime.h"
#include "host/settings_commands.h"
#include "settings/settings_store.h"
#include "support/local_http_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "support/test_keyring.h"

namespace corvell {
namespace {

using namespace std::chrono_literals;
using testing::LocalHttpServer;

std::future<CommandResult> start(const HostHandle& host, std::string_view name,
                                 const Json& args = Json::object()) {
  auto promise = std::make_shared<std::promise<CommandResult>>();
  auto answer = promise->get_future();
  Responder responder([promise](CommandResult result) { promise->set_value(std::move(result)); });
  EXPECT_TRUE(handle_command(name, args, host, responder));
  return answer;
}

TEST(ModelCallContention, ASmallScanAnswersWhileTwoModelCallsHang) {
  testing::TempDir dir;
  testing::ScopedEnv env;
  env.set_app_folder(testing::AppFolder::roaming, dir / "config")
      .set_app_folder(testing::AppFolder::local, dir / "data")
      .set("no_proxy", "127.0.0.1")
      .set("NO_PROXY", "127.0.0.1");
  testing::write_text(dir / "project" / "notes.txt", "kept");

  // No more workers and blocking threads than hanging calls: were the calls waiting on either,
  // the scan could not start until the service's time limit ran out.
  Runtime runtime(2, 2);
  const HostHandle host(runtime, std::make_shared<testing::RecordingEventSink>(),
                        testing::test_keyring());
  std::future<CommandResult> review;
  std::future<CommandResult> connection_test;
  {
    LocalHttpServer service("", LocalHttpServer::Mode::stall);  // takes requests, never answers
    SaveSettingsRequest settings;
    settings.llmBaseUrl = service.base_url();
    settings.llmModel = "m";
    settings.retentionDays = 30;
    settings.clearApiKey = true;
    ASSERT_TRUE(save_settings(host, settings));

    review = start(host, "review_with_ai",
                   {{"request",
                     {{"artifacts", Json::array({Json{{"name", "n"},
                                                      {"category", "cache"},
                                                      {"source", "s"},
                                                      {"sizeBytes", 1},
                                                      {"risk", "low"}}})}}}});
    connection_test = start(host, "test_ai_connection");
    while (service.requests().size() < 2) std::this_thread::sleep_for(10ms);

    auto scan =
        start(host, "scan_artifacts", {{"request", {{"paths", {(dir / "project").string()}}}}});
    const auto scanned = scan.get();
    ASSERT_TRUE(scanned) << scanned.error();
    // The answer as the page receives it: rendered as the bridges render it.
    const auto report = json::parse_strict(json::render_compact(*scanned));
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ((*report)["rootsScanned"], 1);
    EXPECT_EQ(review.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(connection_test.wait_for(0s), std::future_status::timeout);
  }  // the service closes its connections; both calls end with the connection's text

  for (auto* call : {&review, &connection_test}) {
    const auto answer = call->get();
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("无法连接模型服务：")) << answer.error();
  }
}

}  // namespace
}  // namespace corvell
