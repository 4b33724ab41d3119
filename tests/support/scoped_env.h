#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_platform.h"

namespace corvell::testing {

// Sets or unsets environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

  ScopedEnv& set(const std::string& name, const std::string& value);
  ScopedEnv& unset(const std::string& name);
  // Points the user's roaming or local application folder at `path` (see test_platform.h).
  ScopedEnv& set_app_folder(AppFolder folder, const std::filesystem::path& path);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::vector<std::pair<AppFolder, std::optional<std::string>>> saved_folders_;
};

}  // namespace corvell::testing
