#include "system/artifact_rules.h"

#include <algorithm>
#include <chrono>

#include "common/time_text.h"
#include "common/unicode.h"
#include "platform/directory_reader.h"
#include "platform/environment.h"
#include "platform/path_text.h"
#include "system/path_comparison.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

constexpr RuleMatch kPackageCache{"tool-cache",
                                  "包管理器",
                                  "下载包与构建索引缓存，删除后需要时会重新下载",
                                  "low",
                                  "不包含项目源码，可由工具自动重建",
                                  true};
constexpr RuleMatch kCrashDumps{"logs",
                                "Windows 崩溃转储",
                                "应用崩溃后生成的诊断文件，仅在排查故障时需要",
                                "medium",
                                "删除后将无法用这些转储继续排查历史崩溃",
                                false};
constexpr RuleMatch kBrowserCache{"browser-cache",
                                  "浏览器缓存",
                                  "浏览器可重新生成的网页、脚本和图片缓存",
                                  "low",
                                  "不会删除书签、密码、历史记录或登录数据",
                                  true};
constexpr RuleMatch kEditorCache{"tool-cache",
                                 "AI 编辑器",
                                 "编辑器界面、GPU 或版本下载缓存",
                                 "low",
                                 "不会删除账号、扩展、配置或聊天记录",
                                 true};
constexpr RuleMatch kTemporary{"temporary",
                               kTemporarySource,
                               "应用留在用户临时目录中的过期文件",
                               "low",
                               "超过 7 天未更新，通常不再被应用使用",
                               true};
constexpr RuleMatch kDependencies{"dependencies",
                                  "Node.js",
                                  "JavaScript/TypeScript 项目依赖，可根据锁文件重新安装",
                                  "low",
                                  "保留 package.json 与锁文件即可重建",
                                  true};
constexpr RuleMatch kDotNet{
    "build", ".NET", ".NET 编译与中间产物", "low", "保留项目文件和源码即可重建", true};
constexpr RuleMatch kRust{
    "build", "Rust / Tauri", "Rust 编译产物与增量缓存", "low", "不含源码，下次编译会重新生成",
    true};
constexpr RuleMatch kPythonEnvironment{"environment",
                                       "Python",
                                       "项目虚拟环境与已安装依赖",
                                       "medium",
                                       "可以重建，但未锁定的环境可能无法完全复现",
                                       false};
constexpr RuleMatch kPythonCache{
    "build", "Python", "Python 字节码、测试或静态检查缓存", "low", "运行工具时会自动重建", true};
constexpr RuleMatch kWebToolChain{"build",
                                  "Web 工具链",
                                  "前端框架生成目录或增量编译缓存",
                                  "low",
                                  "不含项目源码，可通过开发或构建命令重建",
                                  true};
constexpr RuleMatch kCoverage{
    "reports", "测试工具", "测试覆盖率报告", "low", "历史报告会丢失，但不影响项目运行", true};
constexpr RuleMatch kBuildOutput{"output",
                                 "项目构建",
                                 "项目导出、发布或构建输出",
                                 "medium",
                                 "可能包含尚未复制到别处的交付文件，需人工确认",
                                 false};
constexpr RuleMatch kOldDownload{"downloads",
                                 "下载目录",
                                 "较久未使用的大型安装包或压缩归档",
                                 "high",
                                 "可能是需要保留的安装介质或个人归档，必须人工确认",
                                 false};
constexpr RuleMatch kLargeFile{"large-file",
                               "个人文件",
                               "长期未更新且占用空间较大的文件",
                               "high",
                               "大文件不等于垃圾，请确认内容和备份后再处理",
                               false};

constexpr std::array kPackageCacheEndings{"\\npm-cache"sv,
                                          "\\pip\\cache"sv,
                                          "\\uv\\cache"sv,
                                          "\\.cache\\uv"sv,
                                          "\\.cache\\pip"sv,
                                          "\\pnpm\\store"sv,
                                          "\\yarn\\cache"sv,
                                          "\\.gradle\\caches"sv,
                                          "\\.bun\\install\\cache"sv,
                                          "\\.cargo\\registry\\cache"sv};
constexpr std::array kBrowserFolders{"\\google\\chrome\\"sv, "\\microsoft\\edge\\"sv,
                                     "\\bravesoftware\\brave-browser\\"sv,
                                     "\\mozilla\\firefox\\"sv};
constexpr std::array kBrowserEndings{"\\cache"sv, "\\cache\\cache_data"sv, "\\code cache"sv,
                                     "\\gpucache"sv, "\\cache2"sv};
constexpr std::array kEditorFolders{"\\code\\"sv, "\\cursor\\"sv, "\\windsurf\\"sv, "\\trae\\"sv};
constexpr std::array kEditorEndings{"\\cache"sv, "\\cacheddata"sv, "\\gpucache"sv};
constexpr std::array kDownloadExtensions{"exe"sv, "msi"sv, "msix"sv, "appx"sv, "zip"sv,
                                         "7z"sv,  "rar"sv, "iso"sv,  "img"sv};

constexpr std::int64_t kWeek = 604800;
constexpr std::int64_t kThirtyDays = 2592000;
constexpr std::int64_t kNinetyDays = 7776000;
constexpr std::uint64_t kDownloadMinimum = 104857600;  // 100 MiB
constexpr std::uint64_t kLargeMinimum = 1073741824;    // 1 GiB

template <std::size_t N>
bool ends_with_any(std::string_view text, const std::array<std::string_view, N>& endings) {
  for (const auto ending : endings) {
    if (text.ends_with(ending)) return true;
  }
  return false;
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& parts) {
  for (const auto part : parts) {
    if (text.find(part) != std::string_view::npos) return true;
  }
  return false;
}

std::optional<RuleMatch> location_rule(std::string_view p) {
  if (ends_with_any(p, kPackageCacheEndings)) return kPackageCache;
  if (p.ends_with("\\crashdumps") && p.find("\\appdata\\local\\") != std::string_view::npos) {
    return kCrashDumps;
  }
  if (contains_any(p, kBrowserFolders) && ends_with_any(p, kBrowserEndings)) return kBrowserCache;
  if (contains_any(p, kEditorFolders) && ends_with_any(p, kEditorEndings)) return kEditorCache;
  return std::nullopt;
}

// The extension of a name: what follows its last dot, unless the dot starts the name.
std::optional<std::string_view> extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// Whether a direct entry of the folder has the extension "csproj" (case-sensitive).
bool holds_project_file(const fs::path& folder) {
  auto reader = platform::DirectoryReader::open(folder);
  if (!reader) return false;
  while (auto entry = reader->next()) {
    if (!*entry) continue;
    if (extension_of(platform::native_name_text((*entry)->name)) == "csproj") return true;
  }
  return false;
}

// A path without trailing separators (the root keeps its own).
fs::path without_trailing_separators(const fs::path& path) {
  auto text = path.native();
  while (text.size() > 1 && platform::is_path_separator(text.back())) text.pop_back();
  return fs::path(std::move(text));
}

// The parent of a path, none when the path has no last component.
std::optional<fs::path> parent_of(const fs::path& path) {
  if (!path.has_relative_path()) return std::nullopt;
  return path.parent_path();
}

std::int64_t age_seconds(platform::FileTime now, platform::FileTime modified) {
  return std::chrono::duration_cast<std::chrono::seconds>(now - modified).count();
}

}  // namespace

bool has_project_marker(const fs::path& folder, std::span<const std::string_view> names,
                        unsigned levels) {
  fs::path current = without_trailing_separators(folder);
  for (unsigned step = 0; step <= levels; ++step) {
    for (const auto name : names) {
      if (platform::metadata(current / name)) return true;
    }
    auto parent = parent_of(current);
    if (!parent || *parent == current) break;
    current = std::move(*parent);
  }
  return false;
}

UserTempFolder UserTempFolder::current() {
  UserTempFolder temp;
  if (auto folder = platform::user_folder_variable("TEMP"); folder && !folder->empty()) {
    temp.folder_ = comparison_form(canonical_form(platform::path_from_text(*folder)));
  }
  return temp;
}

bool UserTempFolder::is_temp_folder(std::string_view folder_comparison) const {
  if (folder_comparison.ends_with("\\appdata\\local\\temp")) return true;
  return folder_ && folder_comparison == *folder_;
}

bool is_in_user_temp(const fs::path& path) {
  const auto parent = parent_of(without_trailing_separators(path));
  if (!parent) return false;
  return UserTempFolder::current().is_temp_folder(comparison_form(*parent));
}

std::optional<RuleMatch> classify_listed_directory(const ListedDirectory& entry,
                                                   const UserTempFolder& temp) {
  if (auto match = location_rule(entry.comparison)) return match;
  const std::string name = to_lower(platform::native_name_text(entry.name));
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  if (temp.is_temp_folder(entry.parent_comparison)) return kTemporary;

  const fs::path parent(entry.parent);
  const auto project_root = [&parent] { return has_project_marker(parent, kProjectMarkers, 3); };
  if (name == "node_modules") {
    if (project_root()) return kDependencies;
  } else if (name == "bin" || name == "obj") {
    if (holds_project_file(parent)) return kDotNet;
  } else if (name == "target") {
    if (has_project_marker(parent, kRustMarkers, 2)) return kRust;
  } else if (name == "venv" || name == ".venv") {
    if (has_project_marker(parent, kPythonMarkers, 2)) return kPythonEnvironment;
  } else if (name == "__pycache__" || name == ".mypy_cache" || name == ".ruff_cache" ||
             name == ".pytest_cache") {
    if (project_root()) return kPythonCache;
  } else if (name == ".next" || name == ".nuxt" || name == ".vite" || name == ".svelte-kit" ||
             name == ".turbo" || name == ".parcel-cache") {
    if (project_root()) return kWebToolChain;
  } else if (name == "coverage") {
    if (project_root()) return kCoverage;
  } else if (name == "dist" || name == "build" || name == "out") {
    if (project_root()) return kBuildOutput;
  }
  return std::nullopt;
}

std::optional<RuleMatch> classify_listed_file(const ListedFile& entry, const UserTempFolder& temp,
                                              platform::FileTime now) {
  const auto& metadata = entry.metadata;
  if (!metadata.is_file() || !metadata.modified || *metadata.modified > now) return std::nullopt;
  const auto age = age_seconds(now, *metadata.modified);
  // Every file rule wants at least a week of age.
  if (age < kWeek) return std::nullopt;
  if (temp.is_temp_folder(entry.parent_comparison)) return kTemporary;
  if (metadata.size >= kDownloadMinimum && age >= kThirtyDays) {
    const std::string name = to_lower(platform::native_name_text(entry.name));
    const std::string comparison = child_comparison_form(entry.parent_comparison, name);
    const auto extension = extension_of(name);
    if (comparison.find("\\downloads\\") != std::string::npos && extension &&
        std::find(kDownloadExtensions.begin(), kDownloadExtensions.end(), *extension) !=
            kDownloadExtensions.end()) {
      return kOldDownload;
    }
  }
  if (metadata.size >= kLargeMinimum && age >= kNinetyDays) return kLargeFile;
  return std::nullopt;
}

std::optional<RuleMatch> classify_directory(const fs::path& path) {
  const fs::path trimmed = without_trailing_separators(path);
  const std::string comparison = comparison_form(path);
  if (auto match = location_rule(comparison)) return match;
  const auto parent = parent_of(trimmed);
  if (!parent) return std::nullopt;
  const std::string parent_comparison = comparison_form(*parent);
  return classify_listed_directory(
      ListedDirectory{comparison, trimmed.filename().native(), parent->native(), parent_comparison},
      UserTempFolder::current());
}

std::optional<RuleMatch> classify_file(const fs::path& path) {
  // A link is never classified; for anything else the entry's own metadata is what following
  // links would give.
  auto metadata = platform::link_metadata(path);
  if (!metadata || !metadata->is_file()) return std::nullopt;
  const fs::path trimmed = without_trailing_separators(path);
  const auto parent = parent_of(trimmed);
  if (!parent) return std::nullopt;
  const std::string parent_comparison = comparison_form(*parent);
  return classify_listed_file(ListedFile{*metadata, trimmed.filename().native(), parent_comparison},
                              UserTempFolder::current(), now_utc());
}

}  // namespace corvell
