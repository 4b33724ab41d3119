// Every test process runs with its home, XDG folders and the Windows-style folder variables
// pointing into a private temporary folder, so no test can reach the real user's files.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "support/temp_dir.h"

namespace corvell::testing {
namespace {

class IsolatedHome final : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<TempDir>();
    const auto home = home_->path();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    for (const char* name : {"USERPROFILE", "LOCALAPPDATA", "APPDATA", "TEMP", "SystemDrive"}) {
      ::unsetenv(name);
    }
  }
  void TearDown() override { home_.reset(); }

 private:
  std::unique_ptr<TempDir> home_;
};

// GoogleTest takes ownership of registered environments.
[[maybe_unused]] const auto* const kIsolatedHome = ::testing::AddGlobalTestEnvironment(
    new IsolatedHome);  // NOLINT(cppcoreguidelines-owning-memory)

}  // namespace
}  // namespace corvell::testing
