// The catalog's table of a Windows profile. Every platform tries it: its folders are offered
// wherever they exist (on Linux "USERPROFILE", "LOCALAPPDATA" and "APPDATA" stand for the home,
// the cache and the configuration folders). The first rows, up to the editors' caches, are the
// original table and keep their order and texts; the rows after them were added later.

#include "system/catalog_rows.h"

namespace corvell {
namespace {

// Describes tool caches kept directly under the user profile. The next text serves the package
// managers' rows under the local application data, and NuGet's. pip and uv have a row of each sort
// with the same label, so there only the path and this description tell the two apart.
constexpr std::string_view kToolCache = "可重新下载的开发工具缓存";
constexpr std::string_view kPackageCache = "可重新下载的包管理器缓存";
constexpr std::string_view kWorkspace = "常用开发工作区中的可重建产物";
// Shared by twelve rows: four editors (Code, Cursor, Windsurf, Trae) with three folders each,
// Cache, CachedData and GPUCache. A further editor needs the same three rows, plus one with the
// logs text below.
constexpr std::string_view kEditorCache = "编辑器可再生界面与版本缓存";
constexpr std::string_view kEditorLogs = "编辑器运行日志";
// Its three rows (Slack, Discord, Teams) stop at the application's own folder and name no cache
// folder inside it.
constexpr std::string_view kAppCache = "聊天等桌面应用可重新生成的网页缓存";

// The base supplies the start of the path and the components the rest: {".cargo", "registry",
// "cache"} becomes .cargo\registry\cache below the profile folder.
constexpr auto U = RowBase::user_profile;
constexpr auto L = RowBase::local_app_data;
constexpr auto A = RowBase::app_data;
// For paths that depend on no user folder. The whole path, drive included, is one component;
// splitting it would break the rule that the first component is the complete path.
constexpr auto F = RowBase::fixed;
// Marks a row of the original table. The fields are filled by position, so such a row must also
// write out defaultSelected, even when it is the default true, to reach the match field. A row
// that stops earlier is compared by folder.
constexpr auto T = RowMatch::text;

// Text rows come first and folder rows after them, so a later row can widen an earlier one without
// doubling it. With the Chrome profiles Default and Profile 1, the early row names Default\Cache;
// the later kEveryFolder row finds both folders, and only the one in Profile 1 is new. A row has
// room for six components, the longest here use five, and a seventh would not compile. The two
// video rows are the only ones not selected by default.
constexpr CatalogRow kRows[] = {
    {U, {"Documents"}, "文档", "projects", "查找开发产物和长期未用的大文件", true, T},
    {U, {"Desktop"}, "桌面", "personal", "查找长期未用的大文件", true, T},
    {U, {"Downloads"}, "下载目录", "personal", "查找旧安装包、压缩包和大文件", true, T},
    {U, {"Videos"}, "视频", "personal", "查找长期未用的大文件，仅提示不自动选择", false, T},
    {U,
     {"source", "repos"},
     "Visual Studio 仓库",
     "projects",
     "查找可重建的依赖、编译与测试产物",
     true,
     T},
    {U, {".bun", "install", "cache"}, "Bun 包缓存", "tool-cache", kToolCache, true, T},
    {U, {".cache", "uv"}, "uv 缓存", "tool-cache", kToolCache, true, T},
    {U, {".cache", "pip"}, "pip 缓存", "tool-cache", kToolCache, true, T},
    {U, {".cargo", "registry", "cache"}, "Cargo 下载缓存", "tool-cache", kToolCache, true, T},
    {U, {".gradle", "caches"}, "Gradle 构建缓存", "tool-cache", kToolCache, true, T},
    {F, {"C:\\dev"}, "", "projects", kWorkspace, true, T},
    {F, {"C:\\projects"}, "", "projects", kWorkspace, true, T},
    {F, {"C:\\workspace"}, "", "projects", kWorkspace, true, T},
    {F, {"C:\\repos"}, "", "projects", kWorkspace, true, T},
    {L, {"Temp"}, "用户临时文件", "daily", "超过 7 天未更新的临时文件和目录", true, T},
    {L, {"CrashDumps"}, "应用崩溃转储", "daily", "应用崩溃后留下的诊断转储", true, T},
    {L,
     {"Google", "Chrome", "User Data", "Default", "Cache"},
     "Chrome 缓存",
     "daily",
     "Chrome 可重新生成的网页缓存",
     true,
     T},
    {L,
     {"Microsoft", "Edge", "User Data", "Default", "Cache"},
     "Edge 缓存",
     "daily",
     "Edge 可重新生成的网页缓存",
     true,
     T},
    {L, {"npm-cache"}, "npm 缓存", "tool-cache", kPackageCache, true, T},
    {L, {"pip", "Cache"}, "pip 缓存", "tool-cache", kPackageCache, true, T},
    {L, {"uv", "cache"}, "uv 缓存", "tool-cache", kPackageCache, true, T},
    {L, {"pnpm", "store"}, "pnpm 存储", "tool-cache", kPackageCache, true, T},
    {L, {"Yarn", "Cache"}, "Yarn 缓存", "tool-cache", kPackageCache, true, T},
    {A, {"Code", "Cache"}, "Code Cache", "tool-cache", kEditorCache, true, T},
    {A, {"Code", "CachedData"}, "Code CachedData", "tool-cache", kEditorCache, true, T},
    {A, {"Code", "GPUCache"}, "Code GPUCache", "tool-cache", kEditorCache, true, T},
    {A, {"Cursor", "Cache"}, "Cursor Cache", "tool-cache", kEditorCache, true, T},
    {A, {"Cursor", "CachedData"}, "Cursor CachedData", "tool-cache", kEditorCache, true, T},
    {A, {"Cursor", "GPUCache"}, "Cursor GPUCache", "tool-cache", kEditorCache, true, T},
    {A, {"Windsurf", "Cache"}, "Windsurf Cache", "tool-cache", kEditorCache, true, T},
    {A, {"Windsurf", "CachedData"}, "Windsurf CachedData", "tool-cache", kEditorCache, true, T},
    {A, {"Windsurf", "GPUCache"}, "Windsurf GPUCache", "tool-cache", kEditorCache, true, T},
    {A, {"Trae", "Cache"}, "Trae Cache", "tool-cache", kEditorCache, true, T},
    {A, {"Trae", "CachedData"}, "Trae CachedData", "tool-cache", kEditorCache, true, T},
    {A, {"Trae", "GPUCache"}, "Trae GPUCache", "tool-cache", kEditorCache, true, T},

    // Added after the original table. The user's folders where they are now (moved onto
    // another drive, renamed by the desktop's language): listed when not the same as above.
    {RowBase::documents, {}, "文档", "projects", "查找开发产物和长期未用的大文件"},
    {RowBase::desktop, {}, "桌面", "personal", "查找长期未用的大文件"},
    {RowBase::downloads, {}, "下载目录", "personal", "查找旧安装包、压缩包和大文件"},
    {RowBase::videos, {}, "视频", "personal", "查找长期未用的大文件，仅提示不自动选择", false},
    {U, {".nuget", "packages"}, "NuGet 包缓存", "tool-cache", kPackageCache},
    {U, {".cargo", "registry", "src"}, "Cargo 源码缓存", "tool-cache", kToolCache},
    {U, {"go", "pkg", "mod"}, "Go 模块缓存", "tool-cache", kToolCache},
    {U,
     {".cache", "huggingface"},
     "Hugging Face 缓存",
     "tool-cache",
     "可重新下载的模型与数据集缓存"},
    {F, {"C:\\code"}, "", "projects", kWorkspace},
    {F, {"C:\\src"}, "", "projects", kWorkspace},
    {L,
     {"Google", "Chrome", "User Data", kEveryFolder, "Cache"},
     "Chrome 缓存",
     "daily",
     "Chrome 可重新生成的网页缓存"},
    {L,
     {"Google", "Chrome", "User Data", kEveryFolder, "Code Cache"},
     "Chrome 代码缓存",
     "daily",
     "Chrome 可重新生成的脚本编译缓存"},
    {L,
     {"Microsoft", "Edge", "User Data", kEveryFolder, "Cache"},
     "Edge 缓存",
     "daily",
     "Edge 可重新生成的网页缓存"},
    {L,
     {"Microsoft", "Edge", "User Data", kEveryFolder, "Code Cache"},
     "Edge 代码缓存",
     "daily",
     "Edge 可重新生成的脚本编译缓存"},
    {L,
     {"BraveSoftware", "Brave-Browser", "User Data", kEveryFolder, "Cache"},
     "Brave 缓存",
     "daily",
     "Brave 可重新生成的网页缓存"},
    {L,
     {"BraveSoftware", "Brave-Browser", "User Data", kEveryFolder, "Code Cache"},
     "Brave 代码缓存",
     "daily",
     "Brave 可重新生成的脚本编译缓存"},
    {L,
     {"Mozilla", "Firefox", "Profiles", kEveryFolder, "cache2"},
     "Firefox 缓存",
     "daily",
     "Firefox 可重新生成的网页缓存"},
    {L,
     {"Mozilla", "Firefox", "Profiles", kEveryFolder, "startupCache"},
     "Firefox 启动缓存",
     "daily",
     "Firefox 可重新生成的启动缓存"},
    {L, {"D3DSCache"}, "DirectX 着色器缓存", "daily", "显卡驱动可重新生成的着色器缓存"},
    {L, {"JetBrains"}, "JetBrains 缓存", "tool-cache", "IDE 可重建的索引与系统缓存"},
    {L,
     {"Microsoft", "VisualStudio"},
     "Visual Studio 缓存",
     "tool-cache",
     "Visual Studio 可重建的组件模型缓存"},
    {L, {"ms-playwright"}, "Playwright 浏览器", "tool-cache", "可重新下载的测试用浏览器"},
    {A, {"Code", "logs"}, "Code 日志", "tool-cache", kEditorLogs},
    {A, {"Cursor", "logs"}, "Cursor 日志", "tool-cache", kEditorLogs},
    {A, {"Windsurf", "logs"}, "Windsurf 日志", "tool-cache", kEditorLogs},
    {A, {"Trae", "logs"}, "Trae 日志", "tool-cache", kEditorLogs},
    {A, {"Slack"}, "Slack 缓存", "daily", kAppCache},
    {A, {"discord"}, "Discord 缓存", "daily", kAppCache},
    {A, {"Microsoft", "Teams"}, "Teams 缓存", "daily", kAppCache},
};

}  // namespace

// Meant to be read before the rows of freedesktop_catalog_rows(), because later rows are compared
// with the ones already listed.
std::span<const CatalogRow> windows_catalog_rows() {
  // Converts to a span over the constant array: nothing is copied, and the views stay valid for
  // the whole run.
  return kRows;
}

}  // namespace corvell
