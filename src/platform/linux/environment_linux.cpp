/*
 * Looks up environment variables, and lets Windows-style folder names work on Linux. A variable
 * that is really set wins; otherwise a few known names fall back to HOME, the XDG base folders,
 * TMPDIR or a fixed path, and other names give nothing. The lookups all pass through
 * environment_variable, which copies the value out of the process environment.
 */
#include <cstdlib>
#include <string>

#include "platform/environment.h"

namespace corvell::platform {
namespace {

std::optional<std::string> non_empty(std::string_view name) {
  auto value = environment_variable(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// An XDG base folder: used only when set to an absolute path, as the XDG rules say.
std::optional<std::string> xdg_folder(std::string_view name, std::string_view home_relative) {
  if (auto value = non_empty(name); value && value->front() == '/') return value;
  auto home = non_empty("HOME");
  if (!home) return std::nullopt;
  return *home + "/" + std::string(home_relative);
}

}  // namespace

std::optional<std::string> environment_variable(std::string_view name) {
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> user_folder_variable(std::string_view name) {
  // A variable set to an empty string still counts as set here; only the fallbacks below skip
  // empty values.
  if (auto value = environment_variable(name)) return value;
  if (name == "USERPROFILE") return non_empty("HOME");
  if (name == "LOCALAPPDATA") return xdg_folder("XDG_CACHE_HOME", ".cache");
  if (name == "APPDATA") return xdg_folder("XDG_CONFIG_HOME", ".config");
  if (name == "TEMP") {
    if (auto value = non_empty("TMPDIR")) return value;
    return std::string("/tmp");
  }
  if (name == "SystemDrive") return std::string("/");
  return std::nullopt;
}

}  // namespace corvell::platform
