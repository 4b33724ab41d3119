/*
 * Checks how Windows-style folder variables and the application folders are resolved from a Unix
 * environment. Each test sets or unsets every variable its expectations depend on, so the values
 * of the machine running it do not matter. A variable set under its own name wins; otherwise the
 * XDG variables, TMPDIR and HOME supply the fallback.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include "platform/known_folders.h"
#include "support/scoped_env.h"

namespace corvell::platform {
namespace {

using corvell::testing::ScopedEnv;

TEST(UserFolderVariables, PlainValuesWinAndFallbacksFollowThePlatformMapping) {
  ScopedEnv env;
  env.set("HOME", "/home/u").unset("XDG_CACHE_HOME").unset("XDG_CONFIG_HOME").unset("TMPDIR");
  env.unset("USERPROFILE")
      .unset("LOCALAPPDATA")
      .unset("APPDATA")
      .unset("TEMP")
      .unset("SystemDrive");

  EXPECT_EQ(user_folder_variable("USERPROFILE"), "/home/u");
  EXPECT_EQ(user_folder_variable("LOCALAPPDATA"), "/home/u/.cache");
  EXPECT_EQ(user_folder_variable("APPDATA"), "/home/u/.config");
  EXPECT_EQ(user_folder_variable("TEMP"), "/tmp");
  EXPECT_EQ(user_folder_variable("SystemDrive"), "/");

  // A relative XDG path is ignored, so APPDATA still falls back to `.config` under HOME.
  env.set("XDG_CACHE_HOME", "/c").set("XDG_CONFIG_HOME", "relative/ignored").set("TMPDIR", "/t");
  EXPECT_EQ(user_folder_variable("LOCALAPPDATA"), "/c");
  EXPECT_EQ(user_folder_variable("APPDATA"), "/home/u/.config");
  EXPECT_EQ(user_folder_variable("TEMP"), "/t");

  // Set values are returned untouched, spaces included. An empty TEMP counts as set and hides
  // TMPDIR's "/t".
  env.set("USERPROFILE", " as it stands ").set("TEMP", "");
  EXPECT_EQ(user_folder_variable("USERPROFILE"), " as it stands ");
  EXPECT_EQ(user_folder_variable("TEMP"), "");

  env.unset("HOME").unset("USERPROFILE");
  EXPECT_EQ(user_folder_variable("USERPROFILE"), std::nullopt);
}

TEST(KnownFolders, FollowXdgThenHomeAndFailWithoutEither) {
  ScopedEnv env;
  env.set("HOME", "/home/u").unset("XDG_CONFIG_HOME").unset("XDG_DATA_HOME");
  EXPECT_EQ(roaming_app_data_folder(), std::filesystem::path("/home/u/.config"));
  // The local folder follows XDG_DATA_HOME, whereas the LOCALAPPDATA variable above maps to the
  // cache folder.
  EXPECT_EQ(local_app_data_folder(), std::filesystem::path("/home/u/.local/share"));
  env.set("XDG_CONFIG_HOME", "/cfg").set("XDG_DATA_HOME", "/data");
  EXPECT_EQ(roaming_app_data_folder(), std::filesystem::path("/cfg"));
  EXPECT_EQ(local_app_data_folder(), std::filesystem::path("/data"));
  env.unset("HOME").unset("XDG_CONFIG_HOME").unset("XDG_DATA_HOME");
  EXPECT_EQ(local_app_data_folder().error(), "unknown path");
}

}  // namespace
}  // namespace corvell::platform
