#include "platform/environment.h"
#include "platform/known_folders.h"

namespace corvell::platform {
namespace {

std::expected<std::filesystem::path, std::string> xdg_base(std::string_view variable,
                                                           std::string_view home_relative) {
  if (auto value = environment_variable(variable);
      value && !value->empty() && value->front() == '/') {
    return std::filesystem::path(*value);
  }
  if (auto home = environment_variable("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / home_relative;
  }
  return std::unexpected(std::string("unknown path"));
}

}  // namespace

std::expected<std::filesystem::path, std::string> roaming_app_data_folder() {
  return xdg_base("XDG_CONFIG_HOME", ".config");
}

std::expected<std::filesystem::path, std::string> local_app_data_folder() {
  return xdg_base("XDG_DATA_HOME", ".local/share");
}

}  // namespace corvell::platform
