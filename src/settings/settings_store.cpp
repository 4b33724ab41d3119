#include "settings/settings_store.h"

#include "common/unicode.h"
#include "platform/file_system.h"

namespace corvell {

std::expected<std::filesystem::path, std::string> settings_path(const HostHandle& host) {
  auto folder = host.roaming_app_folder();
  if (!folder) return std::unexpected("无法定位配置目录：" + folder.error());
  if (auto created = platform::create_directories(*folder); !created) {
    return std::unexpected("无法创建配置目录：" + created.error().text());
  }
  return *folder / "settings.json";
}

std::expected<AppSettings, std::string> load_settings(const HostHandle& host) {
  auto path = settings_path(host);
  if (!path) return std::unexpected(path.error());
  if (!platform::metadata(*path)) return default_settings();

  auto bytes = platform::read_file(*path);
  if (!bytes) return std::unexpected("无法读取设置：" + bytes.error().text());
  if (!is_valid_utf8(*bytes)) {
    return std::unexpected(std::string("无法读取设置：stream did not contain valid UTF-8"));
  }
  auto parsed = json::parse_strict(*bytes);
  if (!parsed) return std::unexpected("设置文件格式无效：" + parsed.error());
  auto settings = json::decode<AppSettings>(*parsed);
  if (!settings) return std::unexpected("设置文件格式无效：" + settings.error());
  return settings;
}

}  // namespace corvell
