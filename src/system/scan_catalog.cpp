#include "system/scan_catalog.h"

#include <algorithm>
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
#include "system/catalog_rows.h"
#include "system/path_comparison.h"
#include "system/path_id.h"
#include "system/project_discovery.h"
#include "system/protected_paths.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

bool is_existing_directory(const fs::path& path) {
  if (path.empty()) return false;
  auto metadata = platform::metadata(path);
  return metadata && metadata->is_directory();
}

// Collects the catalog in order, dropping a path already listed (compared as the platform
// compares names: by case on Linux, without it on Windows). Rows compared by folder are also
// dropped when they name, through another text, a folder already listed.
class Catalog {
 public:
  bool offer(const fs::path& path, std::string_view label, std::string_view kind,
             std::string_view description, bool default_selected, RowMatch match = RowMatch::text) {
    if (!is_existing_directory(path)) return false;
    std::string text = platform::path_text(path);
    std::string key = path_identity_key(text);
    const fs::path canonical = canonical_form(path);
    std::string folder = path_identity_key(platform::path_text(canonical));
    if (seen_.contains(key) || (match == RowMatch::folder && folders_.contains(folder))) {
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

// The folders found at one place (a browser's profiles), sorted by name, links left out.
std::vector<fs::path::string_type> folder_names(const fs::path& folder) {
  std::vector<fs::path::string_type> names;
  auto reader = platform::DirectoryReader::open(folder);
  if (!reader) return names;
  while (auto entry = reader->next()) {
    if (!*entry) break;
    if ((*entry)->kind != platform::EntryKind::link) names.push_back((*entry)->name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The folders the rows start from, read once per catalog; a base that is not set leaves its
// rows out.
struct RowBases {
  std::optional<fs::path> user_profile;
  std::optional<fs::path> local_app_data;
  std::optional<fs::path> app_data;
  std::optional<fs::path> data;
  std::optional<fs::path> temp;
  std::optional<fs::path> documents;
  std::optional<fs::path> desktop;
  std::optional<fs::path> downloads;
  std::optional<fs::path> videos;

  [[nodiscard]] const std::optional<fs::path>& of(RowBase base) const {
    static const std::optional<fs::path> none;
    switch (base) {
      case RowBase::user_profile:
        return user_profile;
      case RowBase::local_app_data:
        return local_app_data;
      case RowBase::app_data:
        return app_data;
      case RowBase::data:
        return data;
      case RowBase::temp:
        return temp;
      case RowBase::documents:
        return documents;
      case RowBase::desktop:
        return desktop;
      case RowBase::downloads:
        return downloads;
      case RowBase::videos:
        return videos;
      case RowBase::fixed:
        break;
    }
    return none;
  }
};

RowBases read_row_bases(const CatalogOptions& options) {
  const auto layout = options.layout;
  const auto folder = [](std::string_view name) -> std::optional<fs::path> {
    auto value = platform::user_folder_variable(name);
    if (!value) return std::nullopt;
    return platform::path_from_text(*value);
  };
  RowBases bases;
  bases.user_profile = folder("USERPROFILE");
  bases.local_app_data = folder("LOCALAPPDATA");
  bases.app_data = folder("APPDATA");
  // The system's user folders belong to the profile it knows: where "USERPROFILE" names another
  // (a test's or a tool's own), they are not followed.
  const auto profile = options.followUserFolders
                           ? platform::user_folder(platform::UserFolder::profile)
                           : std::nullopt;
  if (bases.user_profile && profile &&
      comparison_form(canonical_form(*bases.user_profile)) ==
          comparison_form(canonical_form(*profile))) {
    bases.documents = platform::user_folder(platform::UserFolder::documents);
    bases.desktop = platform::user_folder(platform::UserFolder::desktop);
    bases.downloads = platform::user_folder(platform::UserFolder::downloads);
    bases.videos = platform::user_folder(platform::UserFolder::videos);
  }
  if (layout == platform::HomeLayout::freedesktop) {
    if (auto data = platform::local_app_data_folder()) bases.data = std::move(*data);
    if (auto temp = platform::user_folder_variable("TEMP"); temp && !temp->empty()) {
      bases.temp = platform::path_from_text(*temp);
    }
  }
  return bases;
}

// Offers one row: its path joined from its base, once per folder where it has kEveryFolder.
void offer_row(Catalog& catalog, const CatalogRow& row, const RowBases& bases) {
  if (row.base == RowBase::fixed) {
    catalog.offer(platform::path_from_text(row.components.front()), row.label, row.kind,
                  row.description, row.defaultSelected, row.match);
    return;
  }
  const auto& base = bases.of(row.base);
  if (!base) return;
  struct Place {
    fs::path path;
    std::string folder;  // the name kEveryFolder stood for, if any
  };
  std::vector<Place> places{{*base, {}}};
  for (const auto component : row.components) {
    if (component.empty()) continue;
    if (component != kEveryFolder) {
      for (auto& place : places) place.path /= platform::path_from_text(component);
      continue;
    }
    std::vector<Place> expanded;
    for (const auto& place : places) {
      for (const auto& name : folder_names(place.path)) {
        expanded.push_back({place.path / fs::path(name), platform::native_name_text(name)});
      }
    }
    places = std::move(expanded);
  }
  for (const auto& place : places) {
    const std::string label = place.folder.empty() || place.folder == "Default"
                                  ? std::string(row.label)
                                  : std::string(row.label) + "（" + place.folder + "）";
    catalog.offer(place.path, label, row.kind, row.description, row.defaultSelected, row.match);
  }
}

}  // namespace

std::vector<ScanLocation> build_scan_locations(const std::vector<std::string>& customPaths) {
  return build_scan_locations(customPaths, CatalogOptions{});
}

std::vector<ScanLocation> build_scan_locations(const std::vector<std::string>& customPaths,
                                               const CatalogOptions& options) {
  const auto bases = read_row_bases(options);
  const auto& user_profile = bases.user_profile;

  Catalog catalog;
  for (const auto& row : windows_catalog_rows()) offer_row(catalog, row, bases);
  if (options.layout == platform::HomeLayout::freedesktop) {
    for (const auto& row : freedesktop_catalog_rows()) offer_row(catalog, row, bases);
  }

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
    // The home first, then each other volume, each searched within the same limits.
    std::vector<fs::path> starts{canonical_form(*user_profile)};
    for (const auto& volume : options.projectVolumes) starts.push_back(canonical_form(volume));
    for (const auto& start : starts) {
      for (const auto& project : discover_projects(start, options.discovery, excluded)) {
        const std::string name = platform::path_text(project.filename());
        catalog.offer(project, name, "projects", "自动发现的项目目录（含 .git 或项目文件）", true,
                      RowMatch::folder);
      }
    }
  }

  for (const auto& custom : customPaths) {
    // The same folder written another way ("c:/code/" after "C:\code") is listed once.
    catalog.offer(platform::path_from_text(custom), "自定义目录", "custom", "你手动添加的扫描位置",
                  true, RowMatch::folder);
  }
  return catalog.take();
}

}  // namespace corvell
