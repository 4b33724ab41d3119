#include "system/scan_catalog.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "common/unicode.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "settings/settings_store.h"
#include "system/path_comparison.h"
#include "system/path_id.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

enum class Base { user_profile, local_app_data, app_data, fixed };

struct Candidate {
  Base base;
  std::array<std::string_view, 5> components;  // unused ones empty; for `fixed`: the whole path
  std::string_view label;                      // empty: the path text itself
  std::string_view kind;
  std::string_view description;
  bool default_selected;
};

constexpr std::string_view kToolCache = "可重新下载的开发工具缓存";
constexpr std::string_view kPackageCache = "可重新下载的包管理器缓存";
constexpr std::string_view kWorkspace = "常用开发工作区中的可重建产物";

const std::array<Candidate, 23> kCandidates{{
    {Base::user_profile, {"Documents"}, "文档", "projects", "查找开发产物和长期未用的大文件", true},
    {Base::user_profile, {"Desktop"}, "桌面", "personal", "查找长期未用的大文件", true},
    {Base::user_profile,
     {"Downloads"},
     "下载目录",
     "personal",
     "查找旧安装包、压缩包和大文件",
     true},
    {Base::user_profile,
     {"Videos"},
     "视频",
     "personal",
     "查找长期未用的大文件，仅提示不自动选择",
     false},
    {Base::user_profile,
     {"source", "repos"},
     "Visual Studio 仓库",
     "projects",
     "查找可重建的依赖、编译与测试产物",
     true},
    {Base::user_profile,
     {".bun", "install", "cache"},
     "Bun 包缓存",
     "tool-cache",
     kToolCache,
     true},
    {Base::user_profile, {".cache", "uv"}, "uv 缓存", "tool-cache", kToolCache, true},
    {Base::user_profile, {".cache", "pip"}, "pip 缓存", "tool-cache", kToolCache, true},
    {Base::user_profile,
     {".cargo", "registry", "cache"},
     "Cargo 下载缓存",
     "tool-cache",
     kToolCache,
     true},
    {Base::user_profile, {".gradle", "caches"}, "Gradle 构建缓存", "tool-cache", kToolCache, true},
    {Base::fixed, {"C:\\dev"}, "", "projects", kWorkspace, true},
    {Base::fixed, {"C:\\projects"}, "", "projects", kWorkspace, true},
    {Base::fixed, {"C:\\workspace"}, "", "projects", kWorkspace, true},
    {Base::fixed, {"C:\\repos"}, "", "projects", kWorkspace, true},
    {Base::local_app_data,
     {"Temp"},
     "用户临时文件",
     "daily",
     "超过 7 天未更新的临时文件和目录",
     true},
    {Base::local_app_data,
     {"CrashDumps"},
     "应用崩溃转储",
     "daily",
     "应用崩溃后留下的诊断转储",
     true},
    {Base::local_app_data,
     {"Google", "Chrome", "User Data", "Default", "Cache"},
     "Chrome 缓存",
     "daily",
     "Chrome 可重新生成的网页缓存",
     true},
    {Base::local_app_data,
     {"Microsoft", "Edge", "User Data", "Default", "Cache"},
     "Edge 缓存",
     "daily",
     "Edge 可重新生成的网页缓存",
     true},
    {Base::local_app_data, {"npm-cache"}, "npm 缓存", "tool-cache", kPackageCache, true},
    {Base::local_app_data, {"pip", "Cache"}, "pip 缓存", "tool-cache", kPackageCache, true},
    {Base::local_app_data, {"uv", "cache"}, "uv 缓存", "tool-cache", kPackageCache, true},
    {Base::local_app_data, {"pnpm", "store"}, "pnpm 存储", "tool-cache", kPackageCache, true},
    {Base::local_app_data, {"Yarn", "Cache"}, "Yarn 缓存", "tool-cache", kPackageCache, true},
}};

constexpr std::array<std::string_view, 4> kEditors{"Code", "Cursor", "Windsurf", "Trae"};
constexpr std::array<std::string_view, 3> kEditorCaches{"Cache", "CachedData", "GPUCache"};

bool is_existing_directory(const fs::path& path) {
  if (path.empty()) return false;
  auto metadata = platform::metadata(path);
  return metadata && metadata->is_directory();
}

// Collects the catalog in order, dropping a path already listed (compared as the platform
// compares names: by case on Linux, without it on Windows).
class Catalog {
 public:
  void offer(const fs::path& path, std::string_view label, std::string_view kind,
             std::string_view description, bool default_selected) {
    if (!is_existing_directory(path)) return;
    std::string text = platform::path_text(path);
    if (!seen_.insert(path_identity_key(text)).second) return;
    std::string id = path_id(text);
    std::string shown = label.empty() ? text : std::string(label);
    locations_.push_back(ScanLocation{std::move(id), std::move(shown), std::move(text),
                                      std::string(kind), std::string(description),
                                      default_selected});
  }

  std::vector<ScanLocation> take() { return std::move(locations_); }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<ScanLocation> locations_;
};

std::optional<fs::path> base_folder(Base base, const std::optional<std::string>& user_profile,
                                    const std::optional<std::string>& local_app_data) {
  const auto& value = base == Base::user_profile ? user_profile : local_app_data;
  if (!value) return std::nullopt;
  return platform::path_from_text(*value);
}

}  // namespace

std::vector<ScanLocation> build_scan_locations(const std::vector<std::string>& customPaths) {
  const auto user_profile = platform::user_folder_variable("USERPROFILE");
  const auto local_app_data = platform::user_folder_variable("LOCALAPPDATA");
  const auto app_data = platform::user_folder_variable("APPDATA");

  Catalog catalog;
  for (const auto& candidate : kCandidates) {
    fs::path path;
    if (candidate.base == Base::fixed) {
      path = platform::path_from_text(candidate.components.front());
    } else {
      auto base = base_folder(candidate.base, user_profile, local_app_data);
      if (!base) continue;
      path = std::move(*base);
      for (const auto component : candidate.components) {
        if (!component.empty()) path /= component;
      }
    }
    catalog.offer(path, candidate.label, candidate.kind, candidate.description,
                  candidate.default_selected);
  }
  if (app_data) {
    for (const auto editor : kEditors) {
      for (const auto cache : kEditorCaches) {
        const std::string label = std::string(editor) + " " + std::string(cache);
        catalog.offer(platform::path_from_text(*app_data) / editor / cache, label, "tool-cache",
                      "编辑器可再生界面与版本缓存", true);
      }
    }
  }
  for (const auto& custom : customPaths) {
    catalog.offer(platform::path_from_text(custom), "自定义目录", "custom", "你手动添加的扫描位置",
                  true);
  }
  return catalog.take();
}

std::expected<std::vector<ScanLocation>, std::string> get_scan_locations(const HostHandle& host) {
  auto settings = load_settings(host);
  if (!settings) return std::unexpected(settings.error());
  return build_scan_locations(settings->customPaths);
}

}  // namespace corvell
