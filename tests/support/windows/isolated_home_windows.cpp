// Every test process runs with its profile and application-data variables pointing into a private
// temporary folder. The known folders (where settings and the quarantine live) are the profile's
// of the private, throwaway Wine prefix that scripts/test-windows.sh runs the tests in.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace corvell::testing {
namespace {

class IsolatedHome final : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<TempDir>();
    const auto home = home_->path();
    set_environment_variable("USERPROFILE", home.string());
    set_environment_variable("LOCALAPPDATA", (home / "AppData" / "Local").string());
    set_environment_variable("APPDATA", (home / "AppData" / "Roaming").string());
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
