/*
 * Covers loading and saving of the settings file together with the key change that a save carries.
 * Loading takes the file as it stands once its structure is right, while saving trims and
 * validates the request, keeps the old file as a backup, writes the new one and applies the key
 * change. The tests call these functions directly, or through handle_command where cancelling
 * matters, and then inspect the file, the backup and the key store. The default host shares one
 * keyring item between tests; tests of locks, prompts and failures bring their own fake store.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <optional>

#include "host/command_surface.h"
#include "host/runtime.h"
#include "host/settings_commands.h"
#include "settings/api_key_vault.h"
#include "support/fake_secret_store.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_keyring.h"

namespace corvell {
namespace {

using testing::FakeSecretStore;
using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

// A host whose roaming folder is a fresh temporary folder and whose key lives in the test
// keyring (or in `secrets` when a test sets another store).
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.set_app_folder(testing::AppFolder::roaming, config_.path()); }
  // The temporary folder goes away with the fixture, but the key lies in the keyring and has to be
  // deleted separately.
  void TearDown() override {
    if (auto entry = open_key_entry(host_)) (void)delete_api_key(*entry);
  }

  // The defaults form a valid request without a key, so a test changes only what it is about.
  // Saving it leaves a stored key as it was.
  static SaveSettingsRequest request(std::string base_url = "https://api.example.com/v1",
                                     std::string model = "gpt-test", std::uint32_t days = 30) {
    SaveSettingsRequest request;
    request.llmBaseUrl = std::move(base_url);
    request.llmModel = std::move(model);
    request.retentionDays = days;
    return request;
  }
  // A key together with clear set is a valid request, in which the key is ignored.
  static SaveSettingsRequest with_key(std::string_view key, bool clear = false) {
    auto saved = request();
    saved.apiKey.emplace(key);
    saved.clearApiKey = clear;
    return saved;
  }

  // Asks through get_settings and not the vault, so it checks what the page would be told.
  bool has_key() const {
    auto view = get_settings(host_);
    EXPECT_TRUE(view) << view.error();
    return view && view->hasApiKey;
  }

  fs::path folder() const { return config_ / "com.corvell.desktop"; }
  fs::path file() const { return folder() / "settings.json"; }

  // Declared before env_, so the folder outlives the environment settings that point into it.
  TempDir config_;
  ScopedEnv env_;
  Runtime runtime_{1, 1};
  HostHandle host_{runtime_, nullptr, testing::test_keyring()};
};

// Loading makes the folder as a side effect but leaves the file to the first save.
TEST_F(SettingsFileTest, WithoutAFileLoadsTheDefaultsAndCreatesOnlyTheFolder) {
  auto settings = load_settings(host_);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->llmBaseUrl, "https://api.openai.com/v1");
  EXPECT_EQ(settings->llmModel, "gpt-4.1-mini");
  EXPECT_TRUE(settings->customPaths.empty());
  EXPECT_EQ(settings->retentionDays, 30U);
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(SettingsFileTest, LoadsAFileAsWrittenWithoutValidatingIt) {
  fs::create_directories(folder());
  // Saving would refuse the ftp address and the 0 days and would trim the model. Loading keeps all
  // of it, duplicate paths included, and ignores the unknown member and the trailing blanks.
  write_text(file(),
             "{\"retentionDays\": 0, \"llmModel\": \" m \", \"extra\": [1], "
             "\"customPaths\": [\"/a\", \"/a\"], \"llmBaseUrl\": \"ftp://x/\"}\n\t ");
  auto settings = load_settings(host_);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(*settings, (AppSettings{"ftp://x/", " m ", {"/a", "/a"}, 0}));
}

TEST_F(SettingsFileTest, RejectsFilesThatAreNotOneSettingsObject) {
  // The error is only the beginning of the expected text, because the parser may add details such
  // as the column.
  struct Case {
    std::string content;
    std::string error;
  };
  const std::string members =
      R"("llmBaseUrl": "http://h", "llmModel": "m", "customPaths": [], "retentionDays": 7)";
  // The first case cuts the text before retentionDays, which leaves three members. The raw NUL
  // needs the explicit length 3, or the string would end at it; the escaped one becomes a NUL only
  // once the JSON is decoded. Invalid UTF-8 is reported as a read error, not as a format error.
  const Case cases[] = {
      {"{" + members.substr(0, members.find(", \"retentionDays\"")) + "}",
       "设置文件格式无效：missing field `retentionDays`"},
      {"{" + members + "} {}", "设置文件格式无效："},
      {"{" + members + ", \"llmModel\": \"n\"}", "设置文件格式无效：duplicate field `llmModel`"},
      {"[]", "设置文件格式无效：invalid type: expected an object, found array"},
      {"{\"llmBaseUrl\": \"\xFF\"}", "无法读取设置：stream did not contain valid UTF-8"},
      {"{" + members + "}" + std::string("\0{}", 3),
       "设置文件格式无效：unexpected NUL byte at line 1 column"},
      {R"({"llmBaseUrl": "http://h", "llmModel": "m", "customPaths": ["C:\u0000"], )"
       R"("retentionDays": 7})",
       "设置文件格式无效：a string holding a NUL character"},
  };
  fs::create_directories(folder());
  for (const auto& c : cases) {
    write_text(file(), c.content);
    auto settings = load_settings(host_);
    ASSERT_FALSE(settings) << c.content;
    EXPECT_TRUE(settings.error().starts_with(c.error)) << settings.error();
  }
}

// Notepad and other editors on Windows begin a UTF-8 file with a byte-order mark.
TEST_F(SettingsFileTest, AcceptsAByteOrderMarkAsEditorsLeaveIt) {
  fs::create_directories(folder());
  // EF BB BF is the mark U+FEFF in UTF-8. It must be skipped before parsing, since it is not JSON
  // whitespace.
  write_text(file(),
             "\xEF\xBB\xBF{\"llmBaseUrl\": \"http://h\", \"llmModel\": \"m\", "
             "\"customPaths\": [\"/a\"], \"retentionDays\": 7}");
  auto settings = load_settings(host_);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(*settings, (AppSettings{"http://h", "m", {"/a"}, 7}));
}

TEST_F(SettingsFileTest, ReportsAFolderThatCannotBeCreated) {
  write_text(config_ / "blocker", "");
  // The roaming folder is now a plain file, so the settings folder cannot be created below it. The
  // system's wording differs by platform, so the expected text comes from a helper.
  env_.set_app_folder(testing::AppFolder::roaming, config_ / "blocker");
  auto blocked = load_settings(host_);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(),
            "无法创建配置目录：" + testing::os_error_text(testing::OsCondition::parent_is_a_file));
}

TEST_F(SettingsFileTest, ReportsAFileThatCannotBeRead) {
  fs::create_directories(file());  // a folder where the file should be
  auto settings = load_settings(host_);
  ASSERT_FALSE(settings);
  EXPECT_EQ(settings.error(),
            "无法读取设置：not a regular file (a folder, pipe, socket or device)");
}

TEST_F(SettingsFileTest, GetSettingsReportsTheDefaultsWithoutAKey) {
  auto view = get_settings(host_);
  ASSERT_TRUE(view) << view.error();
  // Compared as text, so the order of the members is checked along with their values.
  EXPECT_EQ(Json(*view).dump(),
            R"({"llmBaseUrl":"https://api.openai.com/v1","llmModel":"gpt-4.1-mini",)"
            R"("customPaths":[],"retentionDays":30,"hasApiKey":false})");
  EXPECT_FALSE(fs::exists(file()));
}

// A locked keyring whose unlock prompt nobody answers: the settings still answer, telling a stored
// key without reading it; saving what needs no key works too.
TEST_F(SettingsFileTest, ALockedStoreStillAnswersTheSettingsWithoutReadingTheKey) {
  for (const bool stored : {false, true}) {
    auto store = std::make_shared<FakeSecretStore>();
    const HostHandle host(runtime_, nullptr, store);
    // The key has to be stored before lock(), while the store still accepts it. Each round has its
    // own store, so the first one really holds no key.
    if (stored) {
      ASSERT_TRUE(save_settings(host, with_key("sk-locked-away")));
    }
    store->lock();
    auto view = get_settings(host);
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->hasApiKey, stored);
    // This request has no key and no clear flag, so the save can finish without the store being
    // unlocked.
    auto saved = save_settings(host, request("https://api.example.com/v1", "model-while-locked"));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->settings.llmModel, "model-while-locked");
    EXPECT_EQ(saved->hasApiKey, stored);
  }
}

// Saving while the key store asks the user (an unlock prompt), and the page's cancel: a save the
// answer reports as cancelled has changed neither the file nor the key; one whose key change went
// through before the cancel reached the store stands, and says so.
TEST_F(SettingsFileTest, ASaveWaitingOnTheKeyStoreCanBeCancelledAndThenChangesNothing) {
  const platform::SecretName name{"com.corvell.desktop.llm", "api-key"};
  // Two flags drive the store and two drive the test. In "too late to cancel" the cancel is sent
  // and the store finishes anyway, so the answer must be the saved settings.
  struct Case {
    const char* what;
    bool clear;           // clear the key instead of storing one
    bool stores_anyway;   // the store goes through although the call is stopped
    bool cancel;          // else the prompt is answered
    bool answered_saved;  // the answer is the saved settings (else kSaveCancelledText)
  };
  for (const auto& c : {Case{"store, cancelled", false, false, true, false},
                        Case{"clear, cancelled", true, false, true, false},
                        Case{"store, too late to cancel", false, true, true, true},
                        Case{"store, prompt answered", false, false, false, true}}) {
    SCOPED_TRACE(c.what);
    auto store = std::make_shared<FakeSecretStore>();
    const HostHandle host(runtime_, nullptr, store);
    // Gives the round a known file and key, which a cancelled save must leave exactly as they are.
    ASSERT_TRUE(save_settings(host, with_key("sk-old")));
    const auto before = read_text(file());
    // From here a key change waits at the prompt. The argument decides whether it still goes
    // through after the call has been stopped.
    store->prompt(c.stores_anyway);

    auto changed = with_key(c.clear ? "" : "sk-new", c.clear);
    changed.llmModel = "model-of-the-cancelled-save";
    Json args = Json::object();
    args["request"] = Json{{"llmBaseUrl", changed.llmBaseUrl},
                           {"llmModel", changed.llmModel},
                           {"customPaths", Json::array()},
                           {"retentionDays", changed.retentionDays},
                           {"apiKey", c.clear ? Json(nullptr) : Json("sk-new")},
                           {"clearApiKey", c.clear}};
    // The save blocks at the prompt, so it runs on another thread while this one cancels or
    // answers. The lambda waits for its own result before it returns, which keeps the promise
    // alive until the responder has used it.
    auto answer = std::async(std::launch::async, [&] {
      std::promise<CommandResult> done;
      auto result = done.get_future();
      Responder responder([&done](CommandResult r) { done.set_value(std::move(r)); });
      EXPECT_TRUE(handle_command("save_settings", args, host, responder));
      return result.get();
    });
    // Cancelling earlier could find no save under way, so the test first waits until the save has
    // reached the store.
    store->wait_for_prompt();
    if (c.cancel) {
      std::promise<CommandResult> done;
      auto result = done.get_future();
      Responder responder([&done](CommandResult r) { done.set_value(std::move(r)); });
      ASSERT_TRUE(handle_command("cancel_settings_save", Json::object(), host, responder));
      // The cancel command answers null even when it comes too late; only the save's own answer
      // tells which way it went.
      EXPECT_EQ(result.get(), CommandResult(Json(nullptr)));
    } else {
      store->answer_prompt();
    }
    const auto result = answer.get();
    if (c.answered_saved) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ((*result)["llmModel"], "model-of-the-cancelled-save");
      EXPECT_EQ(store->get(name), std::optional<std::string>("sk-new"));
    } else {
      EXPECT_EQ(result, CommandResult(std::unexpected(std::string(kSaveCancelledText))));
      // Unlike a key store failure, which leaves the new file in place, a cancel must leave the
      // old file byte for byte.
      EXPECT_EQ(read_text(file()), before);
      EXPECT_EQ(store->get(name), std::optional<std::string>("sk-old"));
    }
    // In the cancelled rounds nobody has answered the prompt yet. The next save runs on this
    // thread, so nothing could answer for it while it waited.
    store->answer_prompt();
    // Later saves are not touched by an earlier cancel.
    ASSERT_TRUE(save_settings(host, with_key("sk-later")));
    EXPECT_EQ(store->get(name), std::optional<std::string>("sk-later"));
  }
}

TEST_F(SettingsFileTest, SaveNormalisesWritesTheExactFormatAndReadsBack) {
  // Blanks around the address and model go, U+3000 included, and so do all three trailing slashes.
  // The paths are kept as given, with their trailing blank and the duplicate, because a blank can
  // be part of a folder name.
  auto saved_request = request(" \thttps://api.example.com/v1/// \n", "\u3000 gpt-test  ", 365);
  saved_request.customPaths = {"/data/a ", "/data/a ", "/数据/b"};
  auto view = save_settings(host_, saved_request);
  ASSERT_TRUE(view) << view.error();
  // Fixes the exact bytes: two-space indent, non-ASCII text unescaped, and no newline at the end.
  EXPECT_EQ(read_text(file()),
            "{\n"
            "  \"llmBaseUrl\": \"https://api.example.com/v1\",\n"
            "  \"llmModel\": \"gpt-test\",\n"
            "  \"customPaths\": [\n"
            "    \"/data/a \",\n"
            "    \"/data/a \",\n"
            "    \"/数据/b\"\n"
            "  ],\n"
            "  \"retentionDays\": 365\n"
            "}");
  EXPECT_EQ(view->settings, *load_settings(host_));
  EXPECT_FALSE(view->hasApiKey);

  // Covers the lower bound of 1 day, as the request above covers the upper bound of 365, and the
  // empty list written as [].
  ASSERT_TRUE(save_settings(host_, request("http://localhost:8080", "m", 1)));
  EXPECT_EQ(read_text(file()),
            "{\n  \"llmBaseUrl\": \"http://localhost:8080\",\n  \"llmModel\": \"m\",\n"
            "  \"customPaths\": [],\n  \"retentionDays\": 1\n}");
}

TEST_F(SettingsFileTest, RefusesInvalidRequestsInOrderWithoutWritingAnything) {
  struct Case {
    SaveSettingsRequest request;
    std::string error;
  };
  const std::string address = "API 地址必须以 https:// 或 http:// 开头";
  const std::string model = "模型名称不能为空";
  const std::string days = "隔离区保留天数必须在 1 到 365 之间";
  Case cases[] = {
      {request("HTTPS://api.example.com"), address}, {request("ftp://files.example.com"), address},
      {request("api.example.com/v1"), address},      {request(" ", " ", 0), address},
      {request("https://h", " \t ", 0), model},      {request("https://h", "m", 0), days},
      {request("https://h", "m", 366), days},
  };
  ASSERT_TRUE(save_settings(host_, with_key("sk-kept")));
  const auto before = read_text(file());
  // Makes sure no backup exists, so that one appearing later would betray a save that had begun.
  // Removing an absent file is no error.
  fs::remove(file().string() + ".bak");
  for (auto& c : cases) {
    c.request.clearApiKey = true;  // would delete the key if anything were applied
    auto saved = save_settings(host_, c.request);
    ASSERT_FALSE(saved) << c.request.llmBaseUrl;
    EXPECT_EQ(saved.error(), c.error);
  }
  EXPECT_EQ(read_text(file()), before);
  EXPECT_FALSE(fs::exists(file().string() + ".bak"));
  EXPECT_TRUE(has_key());
}

TEST_F(SettingsFileTest, EachSaveKeepsThePreviousFileAsTheBackup) {
  // One generation is kept: after the third save the backup holds the second file, and the first
  // is gone.
  const auto backup = folder() / "settings.json.bak";
  ASSERT_TRUE(save_settings(host_, request("https://one")));
  EXPECT_FALSE(fs::exists(backup));
  const auto first = read_text(file());
  ASSERT_TRUE(save_settings(host_, request("https://two")));
  EXPECT_EQ(read_text(backup), first);
  const auto second = read_text(file());
  ASSERT_TRUE(save_settings(host_, request("https://three")));
  EXPECT_EQ(read_text(backup), second);
}

TEST_F(SettingsFileTest, SaveRepairsACorruptFileAndKeepsItAsTheBackup) {
  fs::create_directories(folder());
  write_text(file(), "{broken");
  ASSERT_FALSE(get_settings(host_));
  // Saving does not need to parse the old file, so it works where loading fails, and the broken
  // text moves to the backup unchanged.
  ASSERT_TRUE(save_settings(host_, request()));
  EXPECT_EQ(read_text(folder() / "settings.json.bak"), "{broken");
  EXPECT_TRUE(get_settings(host_));
}

TEST_F(SettingsFileTest, ReportsABackupThatCannotBeWritten) {
  ASSERT_TRUE(save_settings(host_, request("https://one")));
  const auto first = read_text(file());
  // A folder in the backup's place makes the backup step fail. That step comes before the new file
  // is written, so the current settings must survive.
  fs::create_directory(folder() / "settings.json.bak");
  auto saved = save_settings(host_, request("https://two"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(),
            "无法备份旧设置：" + testing::os_error_text(testing::OsCondition::file_is_a_folder));
  EXPECT_EQ(read_text(file()), first);
}

TEST_F(SettingsFileTest, AppliesTheKeyChangeAndNeverWritesTheKey) {
  auto view = save_settings(host_, with_key("  sk-saved-key-1\t"));
  ASSERT_TRUE(view) << view.error();
  EXPECT_TRUE(view->hasApiKey);
  EXPECT_EQ((*read_api_key(host_))->view(), "sk-saved-key-1");  // stored trimmed

  // The steps build on each other: the key saved above survives the first two, the third removes
  // it, and the fourth finds nothing to clear.
  struct Step {
    std::optional<std::string> key;
    bool clear;
    bool has_key_after;
  };
  const Step steps[] = {
      {std::nullopt, false, true},        // no key: left as it is
      {" \t ", false, true},              // blank key: left as it is
      {"sk-ignored-key-2", true, false},  // clearing wins over a new key
      {std::nullopt, true, false},        // clearing an absent key succeeds
  };
  for (const auto& step : steps) {
    auto saved_request = request();
    if (step.key) saved_request.apiKey.emplace(*step.key);
    saved_request.clearApiKey = step.clear;
    auto saved = save_settings(host_, saved_request);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->hasApiKey, step.has_key_after);
    EXPECT_EQ(has_key(), step.has_key_after);
  }
  // By now several saves have run, so both files exist. Every key used in this test begins with
  // "sk-", so one search covers them all.
  for (const auto& written : {file(), folder() / "settings.json.bak"}) {
    EXPECT_EQ(read_text(written).find("sk-"), std::string::npos) << written;
  }
}

TEST_F(SettingsFileTest, AKeyFailureAfterTheFileIsWrittenKeepsTheNewFile) {
  auto store = std::make_shared<FakeSecretStore>();
  const HostHandle host(runtime_, nullptr, store);
  struct Case {
    FakeSecretStore::Operation operation;
    bool clear;
    std::string error;
  };
  // Connect, write and remove fail at the key change itself. In the last case the key is stored,
  // and the save fails only when it reads the key back for its answer.
  const Case cases[] = {
      {FakeSecretStore::Operation::connect, false, testing::key_store_unreachable() + "no bus"},
      {FakeSecretStore::Operation::write, false, "无法保存 API 密钥：no bus"},
      {FakeSecretStore::Operation::remove, true, "无法删除 API 密钥：no bus"},
      {FakeSecretStore::Operation::read, false, "无法读取 API 密钥：no bus"},  // read back
  };
  int saves = 0;
  for (const auto& c : cases) {
    store->fail(c.operation, "no bus");
    auto saved_request = with_key("sk-secret-value", c.clear);
    // Each round gets its own model name, model-1 to model-4, so the loaded name proves that this
    // very save wrote the file before the key step failed.
    saved_request.llmModel = "model-" + std::to_string(++saves);
    auto saved = save_settings(host, saved_request);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), c.error);
    // Loading works while the store is failing, since it reads only the file.
    EXPECT_EQ(load_settings(host)->llmModel, saved_request.llmModel);
  }
}

}  // namespace
}  // namespace corvell
