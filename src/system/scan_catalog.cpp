#include "system/scan_catalog.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "common/unicode.h"
#include "platform/directory_reader.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/known_folders.h"
#include "platform/path_text.h"
#include "system/path_comparison.h"
#include "system/path_id.h"
#include "system/project_discovery.h"
#include "system/protected_paths.h"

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
// compares names: by case on Linux, without it on Windows). Rows that the platform's home adds
// are also dropped when they name, through another text, a folder already listed.
class Catalog {
 public:
  enum class Match { text, folder };

  bool offer(const fs::path& path, std::string_view label, std::string_view kind,
             std::string_view description, bool default_selected, Match match = Match::text) {
    if (!is_existing_directory(path)) return false;
    std::string text = platform::path_text(path);
    std::string key = path_identity_key(text);
    const fs::path canonical = canonical_form(path);
    std::string folder = path_identity_key(platform::path_text(canonical));
    if (seen_.contains(key) || (match == Match::folder && folders_.contains(folder))) {
      return false;
    }
    seen_.insert(std::move(key));
    folders_.insert(std::move(folder));
    covered_.push_back(comparison_form(canonical));
    std::string id = path_id(text);
    std::string shown = label.empty() ? text : std::string(label);
    locations_.push_back(ScanLocation{std::move(id), std::move(shown), std::move(text),
                                      std::string(kind), std::string(description),
                                      default_selected});
    return true;
  }

  // Whether a folder (comparison form of its canonical path) is listed or lies inside one listed.
  [[nodiscard]] bool covers(std::string_view folder) const {
    return std::any_of(covered_.begin(), covered_.end(), [folder](const std::string& listed) {
      return is_same_or_inside_text(folder, listed);
    });
  }

  std::vector<ScanLocation> take() { return std::move(locations_); }

 private:
  std::unordered_set<std::string> seen_;
  std::unordered_set<std::string> folders_;
  std::vector<std::string> covered_;  // comparison forms of the listed folders
  std::vector<ScanLocation> locations_;
};

constexpr std::string_view kBrowserDescription = "可重新生成的网页、脚本和图片缓存";

struct FreedesktopRow {
  enum class Base { home, cache, data } base;
  std::array<std::string_view, 2> components;
  std::string_view label;  // empty: the path text itself
  std::string_view kind;
  std::string_view description;
};

// Where a Linux home keeps what the rows above name by their Windows folders, and what a Linux
// developer expects besides.
const std::array<FreedesktopRow, 19> kFreedesktopRows{{
    {FreedesktopRow::Base::cache,
     {"thumbnails"},
     "缩略图缓存",
     "daily",
     "文件管理器可重新生成的缩略图"},
    {FreedesktopRow::Base::home, {".npm", "_cacache"}, "npm 缓存", "tool-cache", kPackageCache},
    {FreedesktopRow::Base::cache, {"yarn"}, "Yarn 缓存", "tool-cache", kPackageCache},
    {FreedesktopRow::Base::data, {"pnpm", "store"}, "pnpm 存储", "tool-cache", kPackageCache},
    {FreedesktopRow::Base::home,
     {".m2", "repository"},
     "Maven 本地仓库",
     "tool-cache",
     kPackageCache},
    {FreedesktopRow::Base::cache,
     {"go-build"},
     "Go 编译缓存",
     "tool-cache",
     "可重新生成的 Go 编译缓存"},
    {FreedesktopRow::Base::cache,
     {"ccache"},
     "ccache 编译缓存",
     "tool-cache",
     "可重新生成的 C/C++ 编译缓存"},
    {FreedesktopRow::Base::home,
     {".ccache"},
     "ccache 编译缓存",
     "tool-cache",
     "可重新生成的 C/C++ 编译缓存"},
    {FreedesktopRow::Base::cache,
     {"JetBrains"},
     "JetBrains 缓存",
     "tool-cache",
     "IDE 可重建的索引与系统缓存"},
    {FreedesktopRow::Base::cache,
     {"ms-playwright"},
     "Playwright 浏览器",
     "tool-cache",
     "可重新下载的测试用浏览器"},
    {FreedesktopRow::Base::cache,
     {"puppeteer"},
     "Puppeteer 浏览器",
     "tool-cache",
     "可重新下载的测试用浏览器"},
    {FreedesktopRow::Base::cache,
     {"huggingface"},
     "Hugging Face 缓存",
     "tool-cache",
     "可重新下载的模型与数据集缓存"},
    {FreedesktopRow::Base::cache,
     {"electron"},
     "Electron 缓存",
     "tool-cache",
     "可重新下载的 Electron 运行时"},
    {FreedesktopRow::Base::home, {"dev"}, "", "projects", kWorkspace},
    {FreedesktopRow::Base::home, {"projects"}, "", "projects", kWorkspace},
    {FreedesktopRow::Base::home, {"workspace"}, "", "projects", kWorkspace},
    {FreedesktopRow::Base::home, {"repos"}, "", "projects", kWorkspace},
    {FreedesktopRow::Base::home, {"code"}, "", "projects", kWorkspace},
    {FreedesktopRow::Base::home, {"src"}, "", "projects", kWorkspace},
}};

// Browsers keep one cache per profile: {folder under the cache folder, the cache's folder inside
// a profile, label}.
struct BrowserCaches {
  std::array<std::string_view, 3> folder;
  std::string_view cache;
  std::string_view label;
};
constexpr std::array<BrowserCaches, 5> kBrowserCaches{{
    {{"google-chrome"}, "Cache", "Chrome 缓存"},
    {{"microsoft-edge"}, "Cache", "Edge 缓存"},
    {{"chromium"}, "Cache", "Chromium 缓存"},
    {{"BraveSoftware", "Brave-Browser"}, "Cache", "Brave 缓存"},
    {{"mozilla", "firefox"}, "cache2", "Firefox 缓存"},
}};

// The profile folders of a browser, sorted by name.
std::vector<fs::path::string_type> profile_names(const fs::path& browser) {
  std::vector<fs::path::string_type> names;
  auto reader = platform::DirectoryReader::open(browser);
  if (!reader) return names;
  while (auto entry = reader->next()) {
    if (!*entry) break;
    if ((*entry)->kind != platform::EntryKind::link) names.push_back((*entry)->name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct HomeFolders {
  std::optional<fs::path> user_profile;
  std::optional<fs::path> local_app_data;
  std::optional<fs::path> app_data;
};

HomeFolders read_home_folders() {
  const auto folder = [](std::string_view name) -> std::optional<fs::path> {
    auto value = platform::user_folder_variable(name);
    if (!value) return std::nullopt;
    return platform::path_from_text(*value);
  };
  return {folder("USERPROFILE"), folder("LOCALAPPDATA"), folder("APPDATA")};
}

void add_freedesktop_rows(Catalog& catalog, const HomeFolders& folders) {
  const auto temp = platform::user_folder_variable("TEMP");
  if (temp && !temp->empty()) {
    catalog.offer(platform::path_from_text(*temp), "用户临时文件", "daily",
                  "超过 7 天未更新的临时文件和目录", true, Catalog::Match::folder);
  }
  const auto& cache = folders.local_app_data;
  if (cache) {
    for (const auto& browser : kBrowserCaches) {
      fs::path base = *cache;
      for (const auto component : browser.folder) {
        if (!component.empty()) base /= component;
      }
      for (const auto& profile : profile_names(base)) {
        const std::string name = platform::native_name_text(profile);
        const std::string label = name == "Default"
                                      ? std::string(browser.label)
                                      : std::string(browser.label) + "（" + name + "）";
        catalog.offer(base / fs::path(profile) / browser.cache, label, "daily", kBrowserDescription,
                      true, Catalog::Match::folder);
      }
    }
  }
  const auto data = platform::local_app_data_folder();
  for (const auto& row : kFreedesktopRows) {
    std::optional<fs::path> base;
    switch (row.base) {
      case FreedesktopRow::Base::home:
        base = folders.user_profile;
        break;
      case FreedesktopRow::Base::cache:
        base = cache;
        break;
      case FreedesktopRow::Base::data:
        if (data) base = *data;
        break;
    }
    if (!base) continue;
    fs::path path = std::move(*base);
    for (const auto component : row.components) {
      if (!component.empty()) path /= component;
    }
    catalog.offer(path, row.label, row.kind, row.description, true, Catalog::Match::folder);
  }
}

}  // namespace

std::vector<ScanLocation> build_scan_locations(const std::vector<std::string>& customPaths) {
  return build_scan_locations(customPaths, CatalogOptions{});
}

std::vector<ScanLocation> build_scan_locations(const std::vector<std::string>& customPaths,
                                               const CatalogOptions& options) {
  const auto folders = read_home_folders();
  const auto& user_profile = folders.user_profile;
  const auto& local_app_data = folders.local_app_data;

  Catalog catalog;
  for (const auto& candidate : kCandidates) {
    fs::path path;
    if (candidate.base == Base::fixed) {
      path = platform::path_from_text(candidate.components.front());
    } else {
      const auto& base = candidate.base == Base::user_profile ? user_profile : local_app_data;
      if (!base) continue;
      path = *base;
      for (const auto component : candidate.components) {
        if (!component.empty()) path /= component;
      }
    }
    catalog.offer(path, candidate.label, candidate.kind, candidate.description,
                  candidate.default_selected);
  }
  if (folders.app_data) {
    for (const auto editor : kEditors) {
      for (const auto cache : kEditorCaches) {
        const std::string label = std::string(editor) + " " + std::string(cache);
        catalog.offer(*folders.app_data / editor / cache, label, "tool-cache",
                      "编辑器可再生界面与版本缓存", true);
      }
    }
  }
  if (options.layout == platform::HomeLayout::freedesktop) add_freedesktop_rows(catalog, folders);

  if (user_profile && options.discovery.maxDepth > 0) {
    const ProtectedPaths protection(options.quarantineFolder.value_or(fs::path()));
    std::vector<std::string> custom_folders;
    for (const auto& custom : customPaths) {
      if (!custom.empty()) {
        custom_folders.push_back(comparison_form(canonical_form(platform::path_from_text(custom))));
      }
    }
    const auto excluded = [&](const fs::path& folder) {
      const std::string comparison = comparison_form(folder);
      if (protection.protects(std::string_view(comparison)) || catalog.covers(comparison)) {
        return true;
      }
      return std::any_of(
          custom_folders.begin(), custom_folders.end(),
          [&](const std::string& custom) { return is_same_or_inside_text(comparison, custom); });
    };
    for (const auto& project :
         discover_projects(canonical_form(*user_profile), options.discovery, excluded)) {
      const std::string name = platform::path_text(project.filename());
      catalog.offer(project, name, "projects", "自动发现的项目目录（含 .git 或项目文件）", true,
                    Catalog::Match::folder);
    }
  }

  for (const auto& custom : customPaths) {
    // The same folder written another way ("c:/code/" after "C:\code") is listed once.
    catalog.offer(platform::path_from_text(custom), "自定义目录", "custom", "你手动添加的扫描位置",
                  true, Catalog::Match::folder);
  }
  return catalog.take();
}

}  // namespace corvell
