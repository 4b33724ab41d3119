#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "system/scan_catalog.h"

namespace corvell::testing {

// The project search with all the time a loaded machine (or Wine) may need: what a catalog
// lists must not depend on the load.
inline constexpr DiscoveryLimits kUnhurriedDiscovery{.budget = std::chrono::seconds(60)};

// The table of the Windows layout (each platform's own additions are tested on their own).
inline std::vector<ScanLocation> windows_catalog(const std::vector<std::string>& custom) {
  return build_scan_locations(custom, CatalogOptions{.layout = platform::HomeLayout::windows,
                                                     .discovery = kUnhurriedDiscovery});
}

inline std::vector<std::string> labels_of(const std::vector<ScanLocation>& locations) {
  std::vector<std::string> labels;
  for (const auto& location : locations) labels.push_back(location.label);
  return labels;
}

// A profile, a local and a roaming folder in a temporary folder, named by the Windows variables.
class ScanCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("USERPROFILE", text("user"))
        .set("LOCALAPPDATA", text("local"))
        .set("APPDATA", text("roaming"));
  }
  // A folder below the temporary one, `relative` written with "/".
  [[nodiscard]] std::filesystem::path at(const std::string& relative) const {
    return root_ / std::filesystem::path(relative).make_preferred();
  }
  // Its path as the catalog gives it.
  [[nodiscard]] std::string text(const std::string& relative) const {
    return platform::path_text(at(relative));
  }
  void make(const std::string& relative) { std::filesystem::create_directories(at(relative)); }

  TempDir root_;
  ScopedEnv env_;
};

}  // namespace corvell::testing
