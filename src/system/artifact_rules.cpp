/*
 * Decides whether a folder or file is a cleanup candidate and which ready-made rule describes it.
 * A folder is matched by its location against lower-case patterns with backslashes, then as an
 * entry of the trash or temporary folder, then by its name together with marker files nearby, and
 * last by what it holds. A file is judged by place, age and size. The functions that take a path
 * build a listed entry from it and pass that to the functions for listed entries. An empty
 * optional means no rule fits, and the first rule that fits wins, so the order of the tests
 * matters.
 */
#include "system/artifact_rules.h"

#include <algorithm>
#include <chrono>

#include "common/time_text.h"
#include "common/unicode.h"
#include "platform/directory_reader.h"
#include "platform/environment.h"
#include "platform/home_layout.h"
#include "platform/known_folders.h"
#include "platform/path_text.h"
#include "system/path_comparison.h"
#include "system/trash_items.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// The entries of this table share one field order. The closing flag is true exactly where the
// fourth field is "low" and false for "medium" and "high", so a new entry should keep the two in
// step.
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
// The same folder found on a Linux home (a Windows-style layout under the cache folder).
constexpr RuleMatch kAppCrashDumps{"logs",
                                   "应用崩溃转储",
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
constexpr RuleMatch kCMakeBuild{"build",
                                "CMake",
                                "CMake 构建目录与编译产物",
                                "low",
                                "保留 CMakeLists.txt 与源码即可重新配置和编译",
                                true};
constexpr RuleMatch kCompilerCache{
    "build", "编译缓存", "Go、ccache 等编译器的增量缓存", "low", "不含源码，下次编译会重新生成",
    true};
constexpr RuleMatch kIdeCache{"tool-cache",
                              "JetBrains",
                              "IDE 索引与系统缓存，重新打开项目时会重建",
                              "low",
                              "不会删除项目、设置或插件",
                              true};
constexpr RuleMatch kThumbnails{"temporary",
                                "缩略图缓存",
                                "文件管理器生成的图片与视频缩略图",
                                "low",
                                "不含原始文件，浏览文件夹时会重新生成",
                                true};
constexpr RuleMatch kModelCache{"tool-cache",
                                "Hugging Face",
                                "下载的模型与数据集缓存",
                                "medium",
                                "可以重新下载，但模型文件较大，重新下载耗时较长",
                                false};
constexpr RuleMatch kToolLogs{"logs",
                              "开发工具日志",
                              "npm、编辑器等开发工具留下的运行日志",
                              "low",
                              "仅用于排查工具故障，删除不影响使用",
                              true};
constexpr RuleMatch kGoModules{"tool-cache",
                               "Go",
                               "下载的 Go 模块源码缓存",
                               "medium",
                               "可以重新下载，但离线时依赖这些模块的项目无法构建",
                               false};
constexpr RuleMatch kShaderCache{"tool-cache",
                                 "着色器缓存",
                                 "显卡驱动为游戏和应用生成的着色器缓存",
                                 "low",
                                 "不含个人数据，程序运行时会重新生成",
                                 true};
constexpr RuleMatch kVisualStudioCache{"tool-cache",
                                       "Visual Studio",
                                       "Visual Studio 组件模型缓存，下次启动时重建",
                                       "low",
                                       "不会删除项目、扩展或设置",
                                       true};
constexpr RuleMatch kElectronCache{"browser-cache",
                                   "桌面应用缓存",
                                   "Slack、Discord、Teams 等桌面应用内置浏览器的网页缓存",
                                   "low",
                                   "不会删除聊天记录、账号或设置",
                                   true};
constexpr RuleMatch kAppCache{"tool-cache",
                              "应用缓存",
                              "应用放在缓存目录中的数据，通常可由应用重新生成",
                              "medium",
                              "少数应用会在缓存中保存离线数据，请确认后再处理",
                              false};
constexpr RuleMatch kOldTrashItem{"temporary",
                                  "回收站",
                                  "在回收站中超过 30 天的文件或文件夹",
                                  "medium",
                                  "回收站中的内容仍可找回，确认不再需要后再清理",
                                  false};
constexpr RuleMatch kLargeFile{"large-file",
                               "个人文件",
                               "长期未更新且占用空间较大的文件",
                               "high",
                               "大文件不等于垃圾，请确认内容和备份后再处理",
                               false};

// Each ending starts with a backslash so that it covers a whole folder name: "\npm-cache" fits
// "c:\x\npm-cache" but not "c:\x\my-npm-cache". The comparison is exact, so new endings must be in
// lower case too.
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
// Parts searched for inside a path have a backslash on both sides, so that "\cursor\" does not fit
// "\mycursor\". The folder itself, with nothing after its name, does not match either; a cache
// must lie below it.
constexpr std::array kBrowserFolders{"\\google\\chrome\\"sv, "\\microsoft\\edge\\"sv,
                                     "\\bravesoftware\\brave-browser\\"sv,
                                     "\\mozilla\\firefox\\"sv};
constexpr std::array kBrowserEndings{"\\cache"sv, "\\cache\\cache_data"sv, "\\code cache"sv,
                                     "\\gpucache"sv, "\\cache2"sv};
constexpr std::array kEditorFolders{"\\code\\"sv, "\\cursor\\"sv, "\\windsurf\\"sv, "\\trae\\"sv};
// On a Linux home "code" is a common workspace name and a Chromium checkout is a project, so the
// editors and browsers count only under the configuration and cache folders.
constexpr std::array kConfigEditorFolders{"\\.config\\code\\"sv, "\\.config\\cursor\\"sv,
                                          "\\.config\\windsurf\\"sv, "\\.config\\trae\\"sv};
constexpr std::array kCacheBrowserFolders{
    "\\.cache\\google-chrome\\"sv, "\\.cache\\microsoft-edge\\"sv, "\\.cache\\chromium\\"sv,
    "\\.cache\\bravesoftware\\brave-browser\\"sv, "\\.cache\\mozilla\\firefox\\"sv};
constexpr std::array kLinuxPackageCacheEndings{"\\.npm\\_cacache"sv,    "\\.cache\\yarn"sv,
                                               "\\.m2\\repository"sv,   "\\.cache\\ms-playwright"sv,
                                               "\\.cache\\puppeteer"sv, "\\.cache\\electron"sv};
constexpr std::array kCompilerCacheEndings{"\\.cache\\go-build"sv, "\\.cache\\ccache"sv,
                                           "\\.ccache"sv};
constexpr std::array kLinuxDownloadEndings{".tar.gz"sv,   ".tgz"sv,  ".tar.xz"sv,
                                           ".tar.zst"sv,  ".deb"sv,  ".rpm"sv,
                                           ".appimage"sv, ".snap"sv, ".flatpak"sv};
// Rules added after the original table, on both layouts.
constexpr std::array kMorePackageCacheEndings{"\\.nuget\\packages"sv, "\\.cargo\\registry\\src"sv};
// Kept apart from the browser lists because the startup cache is accepted for Firefox alone. The
// part also fits the Linux path "\.cache\mozilla\firefox\".
constexpr std::array kFirefoxFolders{"\\mozilla\\firefox\\"sv};
constexpr std::array kElectronAppEndings{"\\cache"sv, "\\cache\\cache_data"sv, "\\code cache"sv,
                                         "\\gpucache"sv};
// On Windows the editors' logs and the chat apps' caches count only in the roaming folder, on
// Linux only in the configuration folder: a workspace may well hold a "code\logs".
constexpr std::array kWindowsEditorLogs{
    "\\appdata\\roaming\\code\\logs"sv, "\\appdata\\roaming\\cursor\\logs"sv,
    "\\appdata\\roaming\\windsurf\\logs"sv, "\\appdata\\roaming\\trae\\logs"sv};
constexpr std::array kLinuxEditorLogs{"\\.config\\code\\logs"sv, "\\.config\\cursor\\logs"sv,
                                      "\\.config\\windsurf\\logs"sv, "\\.config\\trae\\logs"sv};
constexpr std::array kWindowsElectronApps{"\\appdata\\roaming\\slack\\"sv,
                                          "\\appdata\\roaming\\discord\\"sv,
                                          "\\appdata\\roaming\\microsoft\\teams\\"sv};
constexpr std::array kLinuxElectronApps{"\\.config\\slack\\"sv, "\\.config\\discord\\"sv,
                                        "\\.config\\microsoft\\microsoft teams\\"sv};
// Chromium browsers keep their GPU cache in the configuration folder on Linux.
constexpr std::array kConfigBrowserFolders{
    "\\.config\\google-chrome\\"sv, "\\.config\\microsoft-edge\\"sv, "\\.config\\chromium\\"sv,
    "\\.config\\bravesoftware\\brave-browser\\"sv};
// The folders of ~/.cache that hold known caches further down, so the walk goes on into them.
constexpr std::array kCacheContainers{"google-chrome"sv, "microsoft-edge"sv, "chromium"sv,
                                      "bravesoftware"sv, "mozilla"sv};
// Installers are offered from the downloads whatever their size on Linux.
constexpr std::array kLinuxInstallerEndings{".deb"sv, ".rpm"sv, ".appimage"sv, ".snap"sv,
                                            ".flatpak"sv};

constexpr std::array kEditorEndings{"\\cache"sv, "\\cacheddata"sv, "\\gpucache"sv};
// No leading dots here, because these are compared with the result of extension_of. Double endings
// such as ".tar.gz" cannot be found that way, since it gives just "gz"; they stand with their dots
// in kLinuxDownloadEndings.
constexpr std::array kDownloadExtensions{"exe"sv, "msi"sv, "msix"sv, "appx"sv, "zip"sv,
                                         "7z"sv,  "rar"sv, "iso"sv,  "img"sv};

// Marker names are looked up on disk and not in a comparison path, so they keep the letter case
// the tools write; on a case-sensitive file system "cmakelists.txt" would not be found.
constexpr std::array kCMakeMarkers{"CMakeLists.txt"sv};
constexpr std::array kVirtualEnvironmentMarkers{"pyvenv.cfg"sv};
constexpr std::array kCMakeCacheMarkers{"CMakeCache.txt"sv};

// Ages are in seconds, 86400 to the day: 7 days are 604800, 30 are 2592000 and 90 are 7776000. The
// texts of kTemporary and kOldTrashItem spell out the 7 and 30 days, so a change here must reach
// them too.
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

// The rules both layouts added after the original ones.
std::optional<RuleMatch> added_location_rule(std::string_view p) {
  if (ends_with_any(p, kMorePackageCacheEndings)) return kPackageCache;
  if (p.ends_with("\\go\\pkg\\mod")) return kGoModules;
  if (p.ends_with("\\.cache\\huggingface")) return kModelCache;
  if (contains_any(p, kFirefoxFolders) && p.ends_with("\\startupcache")) return kBrowserCache;
  // The "\toolbox\" test takes precedence over the ending: "\jetbrains\idea\caches" is offered,
  // while "\jetbrains\toolbox\caches" is not.
  if (p.find("\\jetbrains\\") != std::string_view::npos && p.ends_with("\\caches") &&
      p.find("\\toolbox\\") == std::string_view::npos) {
    return kIdeCache;
  }
  return std::nullopt;
}

std::optional<RuleMatch> windows_location_rule(std::string_view p) {
  if (ends_with_any(p, kPackageCacheEndings)) return kPackageCache;
  if (p.ends_with("\\crashdumps") && p.find("\\appdata\\local\\") != std::string_view::npos) {
    return kCrashDumps;
  }
  if (contains_any(p, kBrowserFolders) && ends_with_any(p, kBrowserEndings)) return kBrowserCache;
  if (contains_any(p, kEditorFolders) && ends_with_any(p, kEditorEndings)) return kEditorCache;
  if (auto match = added_location_rule(p)) return match;
  if (p.ends_with("\\ms-playwright")) return kPackageCache;
  if (p.ends_with("\\d3dscache")) return kShaderCache;
  if (p.find("\\microsoft\\visualstudio\\") != std::string_view::npos &&
      p.ends_with("\\componentmodelcache")) {
    return kVisualStudioCache;
  }
  if (ends_with_any(p, kWindowsEditorLogs)) return kToolLogs;
  // The folder part and the ending may share a backslash: "\appdata\roaming\slack\cache" fits both
  // "\slack\" and "\cache". A cache directly in the application's folder therefore matches as well
  // as one further down.
  if (contains_any(p, kWindowsElectronApps) && ends_with_any(p, kElectronAppEndings)) {
    return kElectronCache;
  }
  return std::nullopt;
}

// A folder directly in ~/.cache that no known rule names (the long tail of application caches).
bool is_other_application_cache(std::string_view p) {
  // Splits at the last backslash: "\home\me\.cache\foo" gives the parent "\home\me\.cache" and the
  // name "foo". "\home\me\.cache\foo\bar" fails because its parent does not end in "\.cache", and
  // a path with a closing backslash has no name to judge.
  const auto last = p.rfind('\\');
  if (last == std::string_view::npos || last + 1 == p.size()) return false;
  if (!p.substr(0, last).ends_with("\\.cache")) return false;
  const auto name = p.substr(last + 1);
  return std::find(kCacheContainers.begin(), kCacheContainers.end(), name) ==
         kCacheContainers.end();
}

std::optional<RuleMatch> freedesktop_location_rule(std::string_view p) {
  if (ends_with_any(p, kPackageCacheEndings) || ends_with_any(p, kLinuxPackageCacheEndings)) {
    return kPackageCache;
  }
  if (ends_with_any(p, kCompilerCacheEndings)) return kCompilerCache;
  if (p.ends_with("\\.cache\\jetbrains")) return kIdeCache;
  if (p.ends_with("\\.cache\\thumbnails")) return kThumbnails;
  if (p.ends_with("\\.cache\\huggingface")) return kModelCache;
  if (p.ends_with("\\crashdumps") && p.find("\\appdata\\local\\") != std::string_view::npos) {
    return kAppCrashDumps;
  }
  if ((contains_any(p, kBrowserFolders) || contains_any(p, kCacheBrowserFolders)) &&
      ends_with_any(p, kBrowserEndings)) {
    return kBrowserCache;
  }
  if (contains_any(p, kConfigEditorFolders) && ends_with_any(p, kEditorEndings)) {
    return kEditorCache;
  }
  if (auto match = added_location_rule(p)) return match;
  if (p.ends_with("\\.npm\\_logs") || ends_with_any(p, kLinuxEditorLogs)) return kToolLogs;
  // Chromium browsers also keep their profiles in the configuration folder, so this one ending is
  // accepted there instead of the whole of kBrowserEndings.
  if (contains_any(p, kConfigBrowserFolders) && p.ends_with("\\gpucache")) return kBrowserCache;
  if (contains_any(p, kLinuxElectronApps) && ends_with_any(p, kElectronAppEndings)) {
    return kElectronCache;
  }
  // Must stay last: it takes nearly each direct child of the cache folder, so if it ran earlier,
  // "\.cache\ccache" would become a "medium" kAppCache instead of the "low" kCompilerCache.
  if (is_other_application_cache(p)) return kAppCache;
  return std::nullopt;
}

// The layout is passed in and not queried, so either table can be applied on either platform.
std::optional<RuleMatch> location_rule(std::string_view p, platform::HomeLayout layout) {
  return layout == platform::HomeLayout::windows ? windows_location_rule(p)
                                                 : freedesktop_location_rule(p);
}

// The extension of a name: what follows its last dot, unless the dot starts the name.
std::optional<std::string_view> extension_of(std::string_view name) {
  // "a.tar.gz" gives "gz", "name." gives an empty text and ".bashrc" gives nothing. The result
  // points into the given name and must not outlive it.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// Whether a lower-cased file name is an old-download candidate on the layout.
bool is_download_name(std::string_view name, platform::HomeLayout layout) {
  const auto extension = extension_of(name);
  if (extension && std::find(kDownloadExtensions.begin(), kDownloadExtensions.end(), *extension) !=
                       kDownloadExtensions.end()) {
    return true;
  }
  return layout == platform::HomeLayout::freedesktop && ends_with_any(name, kLinuxDownloadEndings);
}

// Whether a direct entry of the folder has the extension "csproj" (case-sensitive).
bool holds_project_file(const fs::path& folder) {
  auto reader = platform::DirectoryReader::open(folder);
  // A folder that cannot be opened counts as holding no project file, and an unreadable entry is
  // passed over. Both make a match less likely, so a read error cannot turn a folder into a
  // candidate.
  if (!reader) return false;
  while (auto entry = reader->next()) {
    if (!*entry) continue;
    if (extension_of(platform::native_name_text((*entry)->name)) == "csproj") return true;
  }
  return false;
}

// Names in a shared temporary folder that belong to the system or to running servers: the X
// server's and other servers' sockets folders and locks, systemd's and snap's private folders,
// and lock and pid files of any program.
bool is_kept_temp_name(std::string_view listed) {
  // Lower-casing lets ".x11-unix" in the list meet ".X11-unix" on disk. It is done here because
  // classify_listed_file passes the name as listed.
  const std::string name = to_lower(listed);
  constexpr std::array kPrefixes{"systemd-private-"sv, "snap-private-tmp"sv, ".x11-unix"sv,
                                 ".ice-unix"sv,        ".xim-unix"sv,        ".font-unix"sv,
                                 ".test-unix"sv};
  constexpr std::array kEndings{"-lock"sv, ".lock"sv, ".pid"sv, "-unix"sv};
  for (const auto prefix : kPrefixes) {
    if (name.starts_with(prefix)) return true;
  }
  // ".X0-lock", ".X1-lock", …
  return ends_with_any(std::string_view(name), kEndings);
}

// Whether a folder in the temporary folder is the user's own and no server's: owned by the user
// (a link is never), and holding no socket, pipe or device directly (an agent's or a
// multiplexer's folder while it runs).
bool is_users_own_folder(const fs::path& folder) {
  auto metadata = platform::link_metadata(folder);
  if (!metadata || !metadata->is_directory() || !metadata->mine) return false;
  auto reader = platform::DirectoryReader::open(folder);
  if (!reader) return false;
  while (auto entry = reader->next()) {
    // An entry that cannot be read might be a socket, so the folder is refused.
    if (!*entry) return false;
    auto kind = (*entry)->kind;
    // Some file systems list entries without their type, so the metadata is asked instead.
    // Whatever is neither folder, file nor link becomes "other", the kind that rules the folder
    // out.
    if (kind == platform::EntryKind::unknown) {
      auto listed = reader->entry_metadata(**entry);
      if (!listed) continue;
      kind = listed->is_directory() ? platform::EntryKind::directory
             : listed->is_file()    ? platform::EntryKind::file
             : listed->is_link()    ? platform::EntryKind::link
                                    : platform::EntryKind::other;
    }
    if (kind == platform::EntryKind::other) return false;
  }
  return true;
}

// Fractions of a second are cut off, so an age of 604799.9 seconds is still below kWeek. The
// result is negative when the time lies after now, which is why the callers rule that out first.
std::int64_t age_seconds(platform::FileTime now, platform::FileTime modified) {
  return std::chrono::duration_cast<std::chrono::seconds>(now - modified).count();
}

// An item of the desktop trash: offered once it was deleted at least 30 days ago (by its info
// file; without one it is not offered).
std::optional<RuleMatch> trash_rule(const UserFolders& folders, platform::NativeStringView name,
                                    platform::FileTime now = now_utc()) {
  // Both callers come here after is_trash_files has accepted the parent, so the trash path is set.
  const auto deleted = trash_item_deleted_at(folders.trash_files(), fs::path(name));
  // A deletion time in the future, as after a clock change, gives no usable age, so the item is
  // not offered. An age of exactly 30 days is enough.
  if (!deleted || *deleted > now || age_seconds(now, *deleted) < kThirtyDays) return std::nullopt;
  return kOldTrashItem;
}

}  // namespace

// Searches the folder itself and then up to the given number of parents, so levels + 1 folders at
// most: for "/a/b/c" level 0 looks in "/a/b/c" alone and level 2 also in "/a/b" and "/a". One name
// found is enough, and the kind of the entry is not checked.
bool has_project_marker(const fs::path& folder, std::span<const std::string_view> names,
                        unsigned levels) {
  fs::path current = without_trailing_separators(folder);
  for (unsigned step = 0; step <= levels; ++step) {
    for (const auto name : names) {
      if (platform::metadata(current / name)) return true;
    }
    auto parent = parent_of(current);
    // At the root there is no parent, or the parent is the same path; either ends the climb early.
    if (!parent || *parent == current) break;
    current = std::move(*parent);
  }
  return false;
}

// Collects the folders once, in the form in which listed parents are compared, so that a walk can
// judge many entries without asking the system again. A folder that cannot be found stays unset,
// and its comparison then gives false.
UserFolders UserFolders::current() {
  UserFolders folders;
  if (auto folder = platform::user_folder_variable("TEMP"); folder && !folder->empty()) {
    folders.temp_ = comparison_form(canonical_form(platform::path_from_text(*folder)));
  }
  if (auto folder = platform::user_folder(platform::UserFolder::downloads)) {
    folders.downloads_ = comparison_form(canonical_form(*folder));
  }
  if (platform::home_layout() == platform::HomeLayout::freedesktop) {
    if (auto data = platform::local_app_data_folder()) {
      // Kept in two forms: the path on disk is for finding an item's deletion time, the comparison
      // form for recognising the folder as a listed parent.
      folders.trash_files_ = canonical_form(*data / "Trash" / "files");
      folders.trash_comparison_ = comparison_form(folders.trash_files_);
    }
  }
  return folders;
}

bool UserFolders::is_trash_files(std::string_view folder_comparison) const {
  return trash_comparison_ && folder_comparison == *trash_comparison_;
}

// Callers pass the parent of the entry they judge, and both tests fit the temporary folder itself,
// so its direct children count and deeper entries do not. The usual Windows folder is recognised
// by its ending even when TEMP is unset or points elsewhere.
bool UserFolders::is_temp_folder(std::string_view folder_comparison) const {
  if (folder_comparison.ends_with("\\appdata\\local\\temp")) return true;
  return temp_ && folder_comparison == *temp_;
}

bool UserFolders::is_in_downloads(std::string_view file_comparison) const {
  // Takes files at any depth, unlike the tests for trash and temporary folders. The size is
  // compared first so that the index below stays in range. The separator check keeps
  // "c:\dl2\a.zip" out when the folder is "c:\dl"; a drive root such as "d:\" already ends in a
  // separator, and there the next character is part of a name.
  if (file_comparison.find("\\downloads\\") != std::string_view::npos) return true;
  return downloads_ && file_comparison.size() > downloads_->size() &&
         file_comparison.starts_with(*downloads_) &&
         (downloads_->ends_with('\\') || file_comparison[downloads_->size()] == '\\');
}

bool is_in_user_temp(const fs::path& path) {
  const auto parent = parent_of(without_trailing_separators(path));
  if (!parent) return false;
  // Looks the folders up anew on each call, which suits a single question; for many entries keep
  // one UserFolders and ask it directly.
  return UserFolders::current().is_temp_folder(comparison_form(*parent));
}

// The caller supplies the lookup, so it can answer from a listing it already has instead of from
// the disk. The environment marker is asked for first, so a folder holding both markers counts as
// a Python environment.
std::optional<RuleMatch> classify_by_contents(
    const std::function<bool(std::string_view name)>& holds) {
  for (const auto name : kVirtualEnvironmentMarkers) {
    if (holds(name)) return kPythonEnvironment;
  }
  for (const auto name : kCMakeCacheMarkers) {
    if (holds(name)) return kCMakeBuild;
  }
  return std::nullopt;
}

std::optional<RuleMatch> classify_listed_directory_by_name(const ListedDirectory& entry,
                                                           const UserFolders& folders,
                                                           bool& contents_decide) {
  return classify_listed_directory_by_name(entry, folders, platform::home_layout(),
                                           contents_decide);
}

std::optional<RuleMatch> classify_listed_directory(const ListedDirectory& entry,
                                                   const UserFolders& folders,
                                                   platform::HomeLayout layout) {
  bool contents_decide = false;
  if (auto match = classify_listed_directory_by_name(entry, folders, layout, contents_decide)) {
    return match;
  }
  // False here means a refusal and not an open question, as for a trash item that is too recent or
  // a temporary folder of another user. Looking at the contents would overrule that refusal.
  if (!contents_decide) return std::nullopt;
  const fs::path self = fs::path(entry.parent) / fs::path(entry.name);
  return classify_by_contents([&self](std::string_view name) {
    const std::array names{name};
    // Level 0 keeps the search in the folder itself; with parents included, each folder inside a
    // CMake build would count as a build.
    return has_project_marker(self, names, 0);
  });
}

// Has three answers: a rule, a refusal (no rule, contents_decide false) and an open question (no
// rule, contents_decide true), after which the caller may go on with classify_by_contents. Entries
// of the trash and temporary folders end in their own branch, so project names are not considered
// there: an old "node_modules" in the trash is a trash item.
std::optional<RuleMatch> classify_listed_directory_by_name(const ListedDirectory& entry,
                                                           const UserFolders& folders,
                                                           platform::HomeLayout layout,
                                                           bool& contents_decide) {
  contents_decide = false;
  if (auto match = location_rule(entry.comparison, layout)) return match;
  const std::string name = to_lower(platform::native_name_text(entry.name));
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  if (folders.is_trash_files(entry.parent_comparison)) return trash_rule(folders, entry.name);
  if (folders.is_temp_folder(entry.parent_comparison)) {
    const fs::path self = fs::path(entry.parent) / fs::path(entry.name);
    // The name is tested first because that needs no disk access, while the ownership test reads
    // the whole folder.
    if (is_kept_temp_name(name) || !is_users_own_folder(self)) return std::nullopt;
    return kTemporary;
  }

  const bool linux_home = layout == platform::HomeLayout::freedesktop;
  const fs::path parent(entry.parent);
  // Wrapped in a function so that the search, which covers the parent and three folders above it,
  // runs just in the branches that need it.
  const auto project_root = [&parent] { return has_project_marker(parent, kProjectMarkers, 3); };
  // A name whose marker is missing falls through to the end instead of returning. A "build" folder
  // with no project around it can thus still be recognised by the CMakeCache.txt inside it.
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
    // Byte code is rebuilt wherever it lies; the tools' caches need a project around them.
    if ((linux_home && name == "__pycache__") || project_root()) return kPythonCache;
  } else if (name == ".next" || name == ".nuxt" || name == ".vite" || name == ".svelte-kit" ||
             name == ".turbo" || name == ".parcel-cache") {
    if (project_root()) return kWebToolChain;
  } else if (name == "coverage") {
    if (project_root()) return kCoverage;
  } else if (name == "dist" || name == "build" || name == "out") {
    // Asked before the project test, which could otherwise claim the folder as kBuildOutput, a
    // "medium" rule meant for output that may hold deliverables.
    if (linux_home && name == "build" && has_project_marker(parent, kCMakeMarkers, 0)) {
      return kCMakeBuild;
    }
    if (project_root()) return kBuildOutput;
  } else if (linux_home && name.starts_with("cmake-build-")) {
    if (has_project_marker(parent, kCMakeMarkers, 0)) return kCMakeBuild;
  }
  // Folders that say what they are, whatever their name: a virtual environment and a CMake build.
  contents_decide = true;
  return std::nullopt;
}

std::optional<RuleMatch> classify_listed_directory(const ListedDirectory& entry,
                                                   const UserFolders& folders) {
  return classify_listed_directory(entry, folders, platform::home_layout());
}

std::optional<RuleMatch> classify_listed_file(const ListedFile& entry, const UserFolders& folders,
                                              platform::FileTime now, platform::HomeLayout layout) {
  const auto& metadata = entry.metadata;
  // Comes before the age tests because a file moved to the trash keeps its old modification time;
  // what counts here is how long ago it was deleted.
  if (folders.is_trash_files(entry.parent_comparison)) {
    if (!metadata.is_file()) return std::nullopt;
    return trash_rule(folders, entry.name, now);
  }
  // Links and folders are turned away here, and so are files whose modification time is missing or
  // in the future, as they have no usable age.
  if (!metadata.is_file() || !metadata.modified || *metadata.modified > now) return std::nullopt;
  const auto age = age_seconds(now, *metadata.modified);
  // Every file rule wants at least a week of age.
  if (age < kWeek) return std::nullopt;
  // This branch returns either way, so a 2 GiB file in the temporary folder is offered as
  // kTemporary and not as kLargeFile.
  if (folders.is_temp_folder(entry.parent_comparison)) {
    // Another user's file, or a server's lock, is not the user's to clean.
    if (!metadata.mine || is_kept_temp_name(platform::native_name_text(entry.name))) {
      return std::nullopt;
    }
    return kTemporary;
  }
  const bool linux_home = layout == platform::HomeLayout::freedesktop;
  // Below 100 MiB a file goes on just on Linux, and there it must be an installer. In the
  // downloads after 40 days, a 5 MiB "tool.deb" is offered on Linux, a 5 MiB "photos.zip" on
  // neither layout and a 200 MiB "photos.zip" on both.
  if (age >= kThirtyDays && (metadata.size >= kDownloadMinimum || linux_home)) {
    const std::string name = to_lower(platform::native_name_text(entry.name));
    const std::string comparison = child_comparison_form(entry.parent_comparison, name);
    if (folders.is_in_downloads(comparison) &&
        (metadata.size >= kDownloadMinimum ? is_download_name(name, layout)
                                           : ends_with_any(name, kLinuxInstallerEndings))) {
      return kOldDownload;
    }
  }
  // Old downloads with other names get here too: a 2 GiB "film.mkv" is offered after 100 days, but
  // not after 60.
  if (metadata.size >= kLargeMinimum && age >= kNinetyDays) return kLargeFile;
  return std::nullopt;
}

std::optional<RuleMatch> classify_listed_file(const ListedFile& entry, const UserFolders& folders,
                                              platform::FileTime now) {
  return classify_listed_file(entry, folders, now, platform::home_layout());
}

std::optional<RuleMatch> classify_directory(const fs::path& path, platform::HomeLayout layout) {
  return classify_directory(path, UserFolders::current(), layout);
}

std::optional<RuleMatch> classify_directory(const fs::path& path, const UserFolders& folders,
                                            platform::HomeLayout layout) {
  const fs::path trimmed = without_trailing_separators(path);
  const std::string comparison = comparison_form(path);
  // Asked before the parent is needed, so a path without one can still match by its location.
  if (auto match = location_rule(comparison, layout)) return match;
  const auto parent = parent_of(trimmed);
  if (!parent) return std::nullopt;
  const std::string parent_comparison = comparison_form(*parent);
  // The text of filename() belongs to a temporary that lives until the end of this statement, so
  // the entry is built inside the call and not kept in a variable.
  return classify_listed_directory(
      ListedDirectory{comparison, trimmed.filename().native(), parent->native(), parent_comparison},
      folders, layout);
}

std::optional<RuleMatch> classify_directory(const fs::path& path) {
  return classify_directory(path, platform::home_layout());
}

std::optional<RuleMatch> classify_file(const fs::path& path, platform::HomeLayout layout) {
  return classify_file(path, UserFolders::current(), layout);
}

std::optional<RuleMatch> classify_file(const fs::path& path, const UserFolders& folders,
                                       platform::HomeLayout layout) {
  // A link is never classified; for anything else the entry's own metadata is what following
  // links would give.
  auto metadata = platform::link_metadata(path);
  // A missing or unreadable path gives the same answer as a file that no rule fits.
  if (!metadata || !metadata->is_file()) return std::nullopt;
  const fs::path trimmed = without_trailing_separators(path);
  const auto parent = parent_of(trimmed);
  if (!parent) return std::nullopt;
  const std::string parent_comparison = comparison_form(*parent);
  return classify_listed_file(ListedFile{*metadata, trimmed.filename().native(), parent_comparison},
                              folders, now_utc(), layout);
}

std::optional<RuleMatch> classify_file(const fs::path& path) {
  return classify_file(path, platform::home_layout());
}

}  // namespace corvell
