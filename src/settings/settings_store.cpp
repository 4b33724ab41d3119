#include "settings/settings_store.h"

#include "common/unicode.h"
#include "platform/file_system.h"

namespace corvell {
namespace {

// The settings as saved: the base address and model trimmed, trailing slashes of the address
// removed. The first invalid value ends the check.
std::expected<AppSettings, std::string> validated(const SaveSettingsRequest& request) {
  const auto base_url = trim_whitespace(request.llmBaseUrl);
  if (!base_url.starts_with("https://") && !base_url.starts_with("http://")) {
    return std::unexpected(std::string("API 地址必须以 https:// 或 http:// 开头"));
  }
  const auto model = trim_whitespace(request.llmModel);
  if (model.empty()) return std::unexpected(std::string("模型名称不能为空"));
  if (request.retentionDays == 0 || request.retentionDays > 365) {
    return std::unexpected(std::string("隔离区保留天数必须在 1 到 365 之间"));
  }
  const auto kept = base_url.find_last_not_of('/');
  return AppSettings{
      .llmBaseUrl = std::string(base_url.substr(0, kept == std::string_view::npos ? 0 : kept + 1)),
      .llmModel = std::string(model),
      .customPaths = request.customPaths,
      .retentionDays = request.retentionDays,
  };
}

std::expected<std::string, std::string> render_settings(const AppSettings& settings) {
  try {
    return json::render_pretty(Json(settings));
  } catch (const std::exception& error) {
    return std::unexpected("无法序列化设置：" + std::string(error.what()));
  }
}

// Copies the current file to settings.json.bak when there is one.
std::expected<void, std::string> back_up(const std::filesystem::path& file) {
  if (!platform::metadata(file)) return {};
  auto backup = file;
  backup.replace_extension("json.bak");
  auto content = platform::read_file(file, kMaxSettingsBytes);
  if (!content) return std::unexpected("无法备份旧设置：" + content.error().text());
  if (auto copied = platform::write_file(backup, *content); !copied) {
    return std::unexpected("无法备份旧设置：" + copied.error().text());
  }
  return {};
}

std::expected<void, std::string> apply_key_change(const KeyLocation& location,
                                                  const SaveSettingsRequest& request) {
  auto entry = open_key_entry(location);
  if (!entry) return std::unexpected(entry.error());
  if (request.clearApiKey) return delete_api_key(*entry);
  if (request.apiKey) {
    if (const auto key = trim_whitespace(request.apiKey->view()); !key.empty()) {
      return store_api_key(*entry, key);
    }
  }
  return {};
}

}  // namespace

std::expected<std::filesystem::path, std::string> settings_path(const SettingsLocation& location) {
  const auto& folder = location.folder;
  if (!folder) return std::unexpected("无法定位配置目录：" + folder.error());
  if (auto created = platform::create_directories(*folder); !created) {
    return std::unexpected("无法创建配置目录：" + created.error().text());
  }
  return *folder / "settings.json";
}

std::expected<AppSettings, std::string> load_settings(const SettingsLocation& location) {
  auto path = settings_path(location);
  if (!path) return std::unexpected(path.error());
  if (!platform::metadata(*path)) return default_settings();

  auto bytes = platform::read_file(*path, kMaxSettingsBytes);
  if (!bytes) return std::unexpected("无法读取设置：" + bytes.error().text());
  return read_settings(*bytes);
}

std::expected<AppSettings, std::string> read_settings(std::string_view bytes) {
  // Editors on Windows (Notepad among them) begin a UTF-8 file with a byte-order mark.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (!is_valid_utf8(bytes)) {
    return std::unexpected(std::string("无法读取设置：stream did not contain valid UTF-8"));
  }
  auto parsed = json::parse_strict(bytes);
  if (!parsed) return std::unexpected("设置文件格式无效：" + parsed.error());
  auto settings = json::decode<AppSettings>(*parsed);
  if (!settings) return std::unexpected("设置文件格式无效：" + settings.error());
  return settings;
}

std::expected<SettingsView, std::string> get_settings(const SettingsLocation& location) {
  auto settings = load_settings(location);
  if (!settings) return std::unexpected(settings.error());
  // Never waits for an unlock prompt: the settings answer even while the key store is locked.
  auto has_key = has_api_key(location.key);
  if (!has_key) return std::unexpected(has_key.error());
  return SettingsView{std::move(*settings), *has_key};
}

std::expected<SettingsView, std::string> save_settings(const SettingsLocation& location,
                                                       const SaveSettingsRequest& request) {
  auto settings = validated(request);
  if (!settings) return std::unexpected(settings.error());
  auto path = settings_path(location);
  if (!path) return std::unexpected(path.error());
  auto content = render_settings(*settings);
  if (!content) return std::unexpected(content.error());
  if (auto backed_up = back_up(*path); !backed_up) return std::unexpected(backed_up.error());
  if (auto written = platform::write_file(*path, *content); !written) {
    return std::unexpected("无法更新设置：" + written.error().text());
  }
  if (auto changed = apply_key_change(location.key, request); !changed) {
    return std::unexpected(changed.error());
  }
  return get_settings(location);
}

}  // namespace corvell
