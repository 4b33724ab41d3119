/*
 * Saves a setting before each change and puts the saved values back on destruction. Undoing runs
 * from newest to oldest, so a variable set twice ends at its first saved value, or unset if it was
 * unset then.
 */
#include "support/scoped_env.h"

#include <algorithm>
#include <ranges>

#include "support/test_platform.h"

namespace corvell::testing {

ScopedEnv::~ScopedEnv() {
  for (auto& [folder, setting] : std::ranges::reverse_view(saved_folders_)) {
    testing::set_app_folder(folder, setting);
  }
  for (auto& [name, value] : std::ranges::reverse_view(saved_)) {
    if (value) {
      set_environment_variable(name, *value);
    } else {
      unset_environment_variable(name);
    }
  }
}

void ScopedEnv::remember(const std::string& name) {
  saved_.emplace_back(name, environment_variable_now(name));
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  set_environment_variable(name, value);
  return *this;
}

ScopedEnv& ScopedEnv::unset(const std::string& name) {
  remember(name);
  unset_environment_variable(name);
  return *this;
}

ScopedEnv& ScopedEnv::set_app_folder(AppFolder folder, const std::filesystem::path& path) {
  saved_folders_.emplace_back(folder, app_folder_setting(folder));
  // The qualifier is needed because this member hides the namespace function of the same name.
  testing::set_app_folder(folder, path.string());
  return *this;
}

}  // namespace corvell::testing
