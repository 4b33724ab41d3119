// The rows a Linux home adds after the Windows table: where it keeps what that table names by
// Windows folders, and what a Linux developer expects besides. "LOCALAPPDATA" stands for the cache
// folder, "APPDATA" for the configuration folder, the data folder is $XDG_DATA_HOME.

#include "system/catalog_rows.h"

namespace corvell {
namespace {

// Rows hold views of these texts, not copies, which works because string literals last as long as
// the program. The Windows table has its own kPackageCache and kWorkspace with the same wording,
// private to that file, so a new wording must be entered in both places to stay alike.
constexpr std::string_view kPackageCache = "可重新下载的包管理器缓存";
constexpr std::string_view kWorkspace = "常用开发工作区中的可重建产物";
constexpr std::string_view kBrowser = "可重新生成的网页、脚本和图片缓存";
// Shared by the two ccache rows, one under the cache folder and one at ~/.ccache.
constexpr std::string_view kCompiler = "可重新生成的 C/C++ 编译缓存";
constexpr std::string_view kTestBrowser = "可重新下载的测试用浏览器";

// With this base, {".npm", "_cacache"} is ~/.npm/_cacache; with the next one, {"go-build"} is
// ~/.cache/go-build unless $XDG_CACHE_HOME moves it.
constexpr auto H = RowBase::user_profile;
constexpr auto C = RowBase::local_app_data;
// Only the GPUCache rows start here: for Chrome's Default profile the row gives
// ~/.config/google-chrome/Default/GPUCache, while its Cache row lies under the cache folder.
constexpr auto G = RowBase::app_data;
constexpr auto D = RowBase::data;
constexpr auto all = kEveryFolder;

// No row here sets the last two fields, so each is selected by default and compared by folder.
// Order matters for that comparison, since a row is held against those listed before it. An empty
// component list means the base folder itself, as in the first row.
constexpr CatalogRow kRows[] = {
    {RowBase::temp, {}, "用户临时文件", "daily", "超过 7 天未更新的临时文件和目录"},
    {C, {"google-chrome", all, "Cache"}, "Chrome 缓存", "daily", kBrowser},
    {C, {"microsoft-edge", all, "Cache"}, "Edge 缓存", "daily", kBrowser},
    {C, {"chromium", all, "Cache"}, "Chromium 缓存", "daily", kBrowser},
    {C, {"BraveSoftware", "Brave-Browser", all, "Cache"}, "Brave 缓存", "daily", kBrowser},
    {C, {"mozilla", "firefox", all, "cache2"}, "Firefox 缓存", "daily", kBrowser},
    {C, {"thumbnails"}, "缩略图缓存", "daily", "文件管理器可重新生成的缩略图"},
    {H, {".npm", "_cacache"}, "npm 缓存", "tool-cache", kPackageCache},
    {C, {"yarn"}, "Yarn 缓存", "tool-cache", kPackageCache},
    {D, {"pnpm", "store"}, "pnpm 存储", "tool-cache", kPackageCache},
    {H, {".m2", "repository"}, "Maven 本地仓库", "tool-cache", kPackageCache},
    {C, {"go-build"}, "Go 编译缓存", "tool-cache", "可重新生成的 Go 编译缓存"},
    {C, {"ccache"}, "ccache 编译缓存", "tool-cache", kCompiler},
    {H, {".ccache"}, "ccache 编译缓存", "tool-cache", kCompiler},
    {C, {"JetBrains"}, "JetBrains 缓存", "tool-cache", "IDE 可重建的索引与系统缓存"},
    {C, {"ms-playwright"}, "Playwright 浏览器", "tool-cache", kTestBrowser},
    {C, {"puppeteer"}, "Puppeteer 浏览器", "tool-cache", kTestBrowser},
    {C, {"huggingface"}, "Hugging Face 缓存", "tool-cache", "可重新下载的模型与数据集缓存"},
    {C, {"electron"}, "Electron 缓存", "tool-cache", "可重新下载的 Electron 运行时"},
    {H, {"dev"}, "", "projects", kWorkspace},
    {H, {"projects"}, "", "projects", kWorkspace},
    {H, {"workspace"}, "", "projects", kWorkspace},
    {H, {"repos"}, "", "projects", kWorkspace},
    {H, {"code"}, "", "projects", kWorkspace},
    {H, {"src"}, "", "projects", kWorkspace},

    // Added later.
    {C, {"google-chrome", all, "Code Cache"}, "Chrome 代码缓存", "daily", kBrowser},
    {C, {"microsoft-edge", all, "Code Cache"}, "Edge 代码缓存", "daily", kBrowser},
    {C, {"chromium", all, "Code Cache"}, "Chromium 代码缓存", "daily", kBrowser},
    {C, {"BraveSoftware", "Brave-Browser", all, "Code Cache"}, "Brave 代码缓存", "daily", kBrowser},
    {G, {"google-chrome", all, "GPUCache"}, "Chrome GPU 缓存", "daily", kBrowser},
    {G, {"microsoft-edge", all, "GPUCache"}, "Edge GPU 缓存", "daily", kBrowser},
    {G, {"chromium", all, "GPUCache"}, "Chromium GPU 缓存", "daily", kBrowser},
    {G, {"BraveSoftware", "Brave-Browser", all, "GPUCache"}, "Brave GPU 缓存", "daily", kBrowser},
    {C, {"mozilla", "firefox", all, "startupCache"}, "Firefox 启动缓存", "daily", kBrowser},
    {H, {".npm", "_logs"}, "npm 日志", "tool-cache", "npm 运行日志"},
    {C, {}, "应用缓存", "daily", "其他应用的缓存，逐项提示，不自动选择"},
    {D, {"Trash", "files"}, "回收站", "daily", "在回收站中超过 30 天的内容，不自动选择"},
};

}  // namespace

// The span views an array with static lifetime, so callers may keep it; its length follows the
// array when rows are added.
std::span<const CatalogRow> freedesktop_catalog_rows() {
  return kRows;
}

}  // namespace corvell
