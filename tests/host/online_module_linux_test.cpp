// The network and key-store libraries are loaded when first needed: a runner that only scans maps
// none of them, the first key access loads the module, and a runner whose module is missing
// answers with the loader's text instead of failing to start.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/json.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// A runner kept running between requests, so that what it has mapped can be read.
class RunningRunner {
 public:
  RunningRunner() {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execl(CORVELL_HEADLESS_PATH, CORVELL_HEADLESS_PATH, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  RunningRunner(const RunningRunner&) = delete;
  RunningRunner& operator=(const RunningRunner&) = delete;
  ~RunningRunner() {
    ::close(to_);
    char buffer[4096];
    while (::read(from_, buffer, sizeof buffer) > 0) {
    }
    ::close(from_);
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
  }

  // Sends one request and returns its answer's line (events before it are skipped).
  std::string ask(const Json& request) {
    const std::string line = request.dump() + "\n";
    if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    const std::string id = "\"id\":" + request["id"].dump();
    for (;;) {
      const auto end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string answer = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (answer.find(id) != std::string::npos && answer.find("\"event\"") == std::string::npos)
          return answer;
        continue;
      }
      char buffer[4096];
      const ssize_t n = ::read(from_, buffer, sizeof buffer);
      if (n <= 0) return {};
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // The shared libraries the runner has mapped that come from the network, TLS or key-store
  // stack, or the module itself.
  std::vector<std::string> online_libraries() const {
    std::vector<std::string> found;
    std::ifstream maps("/proc/" + std::to_string(pid_) + "/maps");
    for (std::string line; std::getline(maps, line);) {
      for (const char* name : {"libcurl", "libssl", "libgnutls", "libkrb5", "libldap", "libsecret",
                               "libglib", "libgio", "corvell-online"}) {
        if (line.find(name) != std::string::npos &&
            (found.empty() || found.back() != line.substr(line.rfind('/') + 1))) {
          found.push_back(line.substr(line.rfind('/') + 1));
        }
      }
    }
    return found;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string pending_;
};

TEST(OnlineModule, ARunnerLoadsTheNetworkAndKeyStoreOnlyAtTheFirstKeyAccess) {
  testing::TempDir dir;
  testing::ScopedEnv env;
  env.set_app_folder(testing::AppFolder::local, dir.path() / "local");
  env.set_app_folder(testing::AppFolder::roaming, dir.path() / "roaming");
  env.set("TEMP", (dir.path() / "temp").string());
  fs::create_directories(dir.path() / "temp");

  RunningRunner runner;
  const auto scanned = runner.ask({{"id", 1},
                                   {"command", "scan_artifacts"},
                                   {"args", {{"request", {{"paths", {dir.path().string()}}}}}}});
  EXPECT_NE(scanned.find("\"ok\":true"), std::string::npos) << scanned;
  EXPECT_EQ(runner.online_libraries(), std::vector<std::string>{});

  // Whether the test keyring answers or not, asking it loads the module.
  const auto settings =
      runner.ask({{"id", 2}, {"command", "get_settings"}, {"args", Json::object()}});
  EXPECT_FALSE(settings.empty());
  const auto loaded = runner.online_libraries();
  EXPECT_NE(std::find(loaded.begin(), loaded.end(), "corvell-online.so"), loaded.end());
}

TEST(OnlineModule, ARunnerWithoutItsModuleScansAndAnswersKeyAccessWithTheLoadersText) {
  testing::TempDir dir;
  const fs::path alone = dir.path() / "bin" / "corvell-headless";
  fs::create_directories(alone.parent_path());
  fs::copy_file(CORVELL_HEADLESS_PATH, alone);
  testing::ScopedEnv env;
  env.set_app_folder(testing::AppFolder::local, dir.path() / "local");
  env.set_app_folder(testing::AppFolder::roaming, dir.path() / "roaming");
  env.set("TEMP", (dir.path() / "temp").string());
  fs::create_directories(dir.path() / "temp");

  const std::string input =
      Json({{"id", 1},
            {"command", "scan_artifacts"},
            {"args", {{"request", {{"paths", {dir.path().string()}}}}}}})
          .dump() +
      "\n" + Json({{"id", 2}, {"command", "get_settings"}, {"args", Json::object()}}).dump() + "\n";
  const auto result = testing::run_child(alone.string(), {}, input);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::map<int, Json> answers;  // the inline get_settings may answer first
  for (const auto& line : testing::lines_of(result.out)) {
    auto message = json::parse_strict(line);
    ASSERT_TRUE(message) << line;
    if (!message->contains("event")) answers[(*message)["id"].get<int>() - 1] = *message;
  }
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_TRUE(answers[0]["ok"].get<bool>()) << answers[0].dump();
  EXPECT_FALSE(answers[1]["ok"].get<bool>());
  const auto error = answers[1]["error"].get<std::string>();
  EXPECT_TRUE(error.starts_with("无法访问系统密钥环：无法加载联网与密钥模块：")) << error;
  EXPECT_NE(error.find("corvell-online.so"), std::string::npos) << error;
}

}  // namespace
}  // namespace corvell
