/*
 * Finds the user's folders from the environment and the XDG user-dirs.dirs file. The configuration
 * and data folders come from an XDG variable or a default below HOME. The profile folder is HOME
 * itself, while the others are looked up by key in that file, which is read anew on each call.
 */
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/known_folders.h"

namespace corvell::platform {
namespace {

std::expected<std::filesystem::path, std::string> xdg_base(std::string_view variable,
                                                           std::string_view home_relative) {
  // An empty or relative value counts as unset, and the default below HOME is used.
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

std::optional<std::filesystem::path> user_folder(UserFolder folder) {
  std::string_view key;
  switch (folder) {
    case UserFolder::profile: {
      const auto home = environment_variable("HOME");
      if (!home || home->empty()) return std::nullopt;
      return std::filesystem::path(*home);
    }
    case UserFolder::documents:
      key = "XDG_DOCUMENTS_DIR";
      break;
    case UserFolder::desktop:
      key = "XDG_DESKTOP_DIR";
      break;
    case UserFolder::downloads:
      key = "XDG_DOWNLOAD_DIR";
      break;
    case UserFolder::videos:
      key = "XDG_VIDEOS_DIR";
      break;
  }
  const auto config = roaming_app_data_folder();
  const auto home = environment_variable("HOME");
  if (!config || !home || home->empty()) return std::nullopt;
  // A file that cannot be read within 64 KiB means that the folder is unknown; no default name
  // such as Downloads is guessed.
  const auto text = read_file(*config / "user-dirs.dirs", 64 * 1024);
  if (!text) return std::nullopt;
  // Lines of the form XDG_DOWNLOAD_DIR="$HOME/Downloads" or ="/absolute/path"; "#" comments.
  std::string_view rest(*text);
  // The first line that assigns the key decides the answer, even when its value is unusable; later
  // lines for the same key are not looked at.
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without a line feed leaves nothing over, which ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // The equals sign must follow the key directly, so a longer name that merely starts with the
    // key is skipped, as are comment lines.
    if (!line.starts_with(key) || line.substr(key.size()).find('=') != 0) continue;
    std::string_view value = line.substr(key.size() + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.remove_suffix(1);
    // The length check comes first because a lone quote would otherwise pass as both the opening
    // and the closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    std::string path;
    if (value.starts_with("$HOME")) {
      // With HOME=/home/u, "$HOME/Downloads" loses its first five characters and becomes
      // /home/u/Downloads.
      path = *home + std::string(value.substr(5));
    } else if (value.starts_with('/')) {
      path = std::string(value);
    } else {
      return std::nullopt;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string home_text = *home;
    while (home_text.size() > 1 && home_text.back() == '/') home_text.pop_back();
    // A folder set to the home folder itself counts as not set. Trailing slashes were cut from
    // both sides first, so "$HOME/" matches too; the size checks keep a plain "/" whole.
    if (path == home_text) return std::nullopt;
    return std::filesystem::path(path);
  }
  return std::nullopt;
}

}  // namespace corvell::platform
