#pragma once

// The catalog's rows as data: where each folder lies, what it is called and how it is offered.
// One table per home layout (catalog_rows_windows.cpp, catalog_rows_freedesktop.cpp); the catalog
// (scan_catalog.cpp) reads them with one algorithm.

#include <array>
#include <span>
#include <string_view>

namespace corvell {

// The folder a row's path starts from.
enum class RowBase {
  user_profile,    // "USERPROFILE" ($HOME on Linux)
  local_app_data,  // "LOCALAPPDATA" ($XDG_CACHE_HOME or ~/.cache on Linux)
  app_data,        // "APPDATA" ($XDG_CONFIG_HOME or ~/.config on Linux)
  data,            // the local application-data folder ($XDG_DATA_HOME or ~/.local/share)
  temp,            // "TEMP" ($TMPDIR or /tmp on Linux)
  documents,       // where the user keeps these folders now (Windows known folders, XDG user
  desktop,         // directories on Linux), when the catalog follows them
  downloads,
  videos,
  fixed,  // none: the first component is the whole path
};

// How a row is compared with the rows listed before it: by its text (the table's own rows: the
// same folder written another way is listed again), or by the folder it names (also through a
// link or another spelling).
enum class RowMatch { text, folder };

// The component that stands for every folder found at that place (a browser's profiles): the row
// is offered once per folder, in name order, links left out.
inline constexpr std::string_view kEveryFolder = "*";

struct CatalogRow {
  RowBase base;
  std::array<std::string_view, 6> components;  // appended in order; unused ones empty
  // Empty: the path text itself. With kEveryFolder, the folder's name follows in full-width
  // brackets ("Chrome 缓存（Profile 1）"), except for the profile named "Default".
  std::string_view label;
  std::string_view kind;
  std::string_view description;
  bool defaultSelected = true;
  RowMatch match = RowMatch::folder;
};

// The rows every platform tries, in order: the table of the Windows profile (its folders are
// offered wherever they exist), then the rows added after it.
[[nodiscard]] std::span<const CatalogRow> windows_catalog_rows();

// The rows a Linux home adds after them.
[[nodiscard]] std::span<const CatalogRow> freedesktop_catalog_rows();

}  // namespace corvell
