#include "settings/settings_store.h"

#include <optional>
#include <stop_token>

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

// Copies the current file to settings.json.bak when there is one, and gives its content.
std::expected<std::optional<std::string>, std::string> back_up(const std::filesystem::path& file) {
  if (!platform::metadata(file)) return std::nullopt;
  auto backup = file;
  backup.replace_extension("json.bak");
  auto content = platform::read_file(file, kMaxSettingsBytes);
  if (!content) return std::unexpected("无法备份旧设置：" + content.error().text());
  if (auto copied = platform::write_file(backup, *content); !copied) {
    return std::unexpected("无法备份旧设置：" + copied.error().text());
  }
  return std::optional<std::string>(std::move(*content));
}

// The key the request stores, if it stores one.
std::optional<std::string_view> key_to_store(const SaveSettingsRequest& request) {
  if (request.clearApiKey || !request.apiKey) return std::nullopt;
  const auto key = trim_whitespace(request.apiKey->view());
  if (key.empty()) return std::nullopt;
  return key;
}

std::expected<void, std::string> apply_key_change(const ApiKeyEntry& entry,
                                                  const SaveSettingsRequest& request,
                                                  std::stop_token stop) {
  if (request.clearApiKey) return delete_api_key(entry, std::move(stop));
  if (const auto key = key_to_store(request)) return store_api_key(entry, *key, std::move(stop));
  return {};
}

// Whether the key change of a stopped call took effect all the same (the store went through
// before the stop reached it), told without asking the user.
bool key_change_took_effect(const ApiKeyEntry& entry, const SaveSettingsRequest& request) {
  const auto presence = entry.store->presence(entry.name);
  if (!presence) return false;
  if (request.clearApiKey) return *presence == platform::SecretPresence::absent;
  const auto key = key_to_store(request);
  if (!key || *presence != platform::SecretPresence::readable) return false;
  const auto stored = entry.store->read(entry.name);
  return stored && stored->has_value() && (*stored)->view() == *key;
}

// Puts back the settings file as it was before a cancelled save.
std::expected<void, std::string> put_back(const std::filesystem::path& path,
                                          const std::optional<std::string>& previous) {
  const auto restored =
      previous ? platform::write_file(path, *previous) : platform::remove_file(path);
  if (!restored) return std::unexpected("无法恢复原设置：" + restored.error().text());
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
                                                       const SaveSettingsRequest& request,
                                                       std::stop_token stop) {
  auto settings = validated(request);
  if (!settings) return std::unexpected(settings.error());
  if (stop.stop_requested()) return std::unexpected(std::string(kSaveCancelledText));
  auto path = settings_path(location);
  if (!path) return std::unexpected(path.error());
  auto content = render_settings(*settings);
  if (!content) return std::unexpected(content.error());
  auto previous = back_up(*path);
  if (!previous) return std::unexpected(previous.error());
  if (auto written = platform::write_file(*path, *content); !written) {
    return std::unexpected("无法更新设置：" + written.error().text());
  }
  auto entry = open_key_entry(location.key);
  if (!entry) return std::unexpected(entry.error());
  if (auto changed = apply_key_change(*entry, request, stop); !changed) {
    // Cancelled from the page while the store asked the user: unless the key change went
    // through all the same (then the save stands), the save is undone as a whole, so that a
    // save the page reports as cancelled has changed nothing.
    if (!stop.stop_requested()) return std::unexpected(changed.error());
    if (!key_change_took_effect(*entry, request)) {
      if (auto restored = put_back(*path, *previous); !restored) {
        return std::unexpected(restored.error());
      }
      return std::unexpected(std::string(kSaveCancelledText));
    }
  }
  return get_settings(location);
}

}  // namespace corvell
