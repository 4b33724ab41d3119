/*
 * Keeps an index of the quarantine folders outside the home volume as small JSON files, and uses
 * it to list their items and to choose the folder for a move. quarantine_folder_for adds a volume
 * to the index, mounted_quarantine splits the indexed volumes into usable and offline ones, and
 * list_quarantine_places lists the usable ones and writes changed counts back. Nothing is kept in
 * memory between calls; the index folder is read again whenever it is needed. An index that cannot
 * be read counts as empty, while one that cannot be written refuses a move to a volume not yet in
 * it.
 */
#include "quarantine/quarantine_volumes.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "common/json.h"
#include "platform/directory_handle.h"
#include "platform/directory_reader.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "platform/volume_quarantine.h"
#include "quarantine/quarantine_store.h"
#include "system/path_id.h"

namespace corvell {
namespace {

constexpr std::uint64_t kMaxIndexBytes = 64 * 1024;

// The name depends on the volume text alone, so recording a volume again replaces its file instead
// of adding a second one.
std::string index_file_name(const std::string& volume) {
  return path_id(volume) + ".json";
}

// Whether the folder the index names is on its volume now (the volume is mounted), reached
// without a link at its own name.
bool is_mounted(const IndexedVolume& volume) {
  const auto folder = platform::path_from_text(volume.folder);
  auto own = platform::link_metadata(folder);
  if (!own || !own->is_directory()) return false;
  auto holder = platform::volume_of(folder);
  // An existing folder is not enough: with "/mnt/usb" unmounted, a folder left under that path
  // lies on "/", which differs from the recorded "/mnt/usb", so the volume counts as offline.
  return holder && platform::path_text(holder->top) == volume.volume;
}

// Empty when the volume cannot be determined; mounted_quarantine lists the home folder even then.
std::string volume_text_of(const std::filesystem::path& folder) {
  auto holder = platform::volume_of(folder);
  return holder ? platform::path_text(holder->top) : std::string();
}

}  // namespace

// The member names must stay those the Codec below requires, or read_volume_index skips every file
// written here.
void to_json(Json& out, const IndexedVolume& volume) {
  out = Json::object();
  out["volume"] = volume.volume;
  out["folder"] = volume.folder;
  out["items"] = volume.items;
}

namespace json {
template <>
struct Codec<IndexedVolume> {
  static std::expected<IndexedVolume, std::string> decode(const Json& value) {
    IndexedVolume volume;
    Fields fields(value);
    fields.required("volume", volume.volume);
    fields.required("folder", volume.folder);
    fields.required("items", volume.items);
    if (auto done = fields.finish(); !done) return std::unexpected(done.error());
    return volume;
  }
};
}  // namespace json

std::vector<IndexedVolume> read_volume_index(const std::filesystem::path& index) {
  std::vector<IndexedVolume> volumes;
  // No index, or one that cannot be opened, gives an empty list rather than an error, so the home
  // folder stays usable.
  if (index.empty()) return volumes;
  auto folder = platform::DirectoryHandle::open(index);
  if (!folder) return volumes;
  auto reader = platform::DirectoryReader::open(index);
  if (!reader) return volumes;
  std::vector<std::string> names;
  while (auto next = reader->next()) {
    if (!*next) continue;
    const auto name = platform::native_name_text((*next)->name);
    // The temporary names of remember_volume lack this ending, so a record still being written is
    // never read.
    if (name.ends_with(".json")) names.push_back(name);
  }
  // One order whatever the file system lists: the volumes' items keep a stable listing order.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    auto bytes = folder->read_child_file(platform::path_from_text(name), kMaxIndexBytes);
    if (!bytes) continue;
    auto parsed = json::parse_strict(*bytes);
    if (!parsed) continue;
    auto volume = json::decode<IndexedVolume>(*parsed);
    // A file is only taken under the name its own volume gives it.
    if (volume && index_file_name(volume->volume) == name) volumes.push_back(std::move(*volume));
  }
  return volumes;
}

std::expected<void, std::string> remember_volume(const std::filesystem::path& index,
                                                 const IndexedVolume& volume) {
  const auto failed = [](const platform::OsError& error) {
    return std::unexpected("无法记录隔离区所在的磁盘：" + error.text());
  };
  if (auto created = platform::create_directories(index); !created) return failed(created.error());
  auto folder = platform::DirectoryHandle::open(index);
  if (!folder) return failed(folder.error());
  const auto name = platform::path_from_text(index_file_name(volume.volume));
  // A name of this writer's own: two windows writing at once never meet on one temporary file.
  std::array<std::byte, 8> random{};
  (void)platform::random_bytes(random);
  std::string temp = ".new-";
  // The low four bits of each byte pick one digit, so eight bytes give eight digits: 0xA7 adds
  // "7".
  for (auto b : random) temp += "0123456789abcdef"[std::to_integer<int>(b) & 15];
  if (auto written = folder->write_new_file(temp, json::render_pretty(Json(volume))); !written) {
    return failed(written.error());
  }
  if (auto renamed = folder->replace_child_file(temp, name); !renamed) {
    (void)folder->remove_child_file(temp);
    return failed(renamed.error());
  }
  // The record already has its final name here, so a failed flush is reported but does not take it
  // back.
  if (auto flushed = folder->flush_volume(); !flushed) return failed(flushed.error());
  return {};
}

MountedQuarantine mounted_quarantine(const QuarantinePlaces& places) {
  MountedQuarantine mounted;
  // Added without a mount check, so the list is never empty and a home folder that cannot be
  // listed is reported by list_quarantine_places.
  mounted.folders.push_back({places.home, volume_text_of(places.home), true});
  for (auto& volume : read_volume_index(places.index)) {
    if (is_mounted(volume)) {
      mounted.folders.push_back(
          {platform::path_from_text(volume.folder), std::move(volume.volume), false});
    } else {
      mounted.offline_items += volume.items;
    }
  }
  return mounted;
}

std::expected<QuarantineListing, std::string> list_quarantine_places(
    const QuarantinePlaces& places) {
  QuarantineListing listing;
  auto mounted = mounted_quarantine(places);
  listing.offline_items = mounted.offline_items;
  // Read again because mounted_quarantine does not pass on the counts of the mounted volumes,
  // needed below.
  const auto indexed = read_volume_index(places.index);
  for (const auto& place : mounted.folders) {
    auto entries = list_quarantine_in(place.folder);
    if (!entries) {
      if (place.home) return std::unexpected(entries.error());
      for (const auto& volume : indexed) {
        if (volume.volume == place.volume) listing.offline_items += volume.items;
      }
      continue;
    }
    if (!place.home) {
      // The count the page shows for this volume while it is not mounted.
      for (const auto& volume : indexed) {
        // Written only when the count changed, so repeated listings leave the index alone. A
        // failed write is ignored: it costs only an outdated offline count.
        if (volume.volume == place.volume && volume.items != entries->size()) {
          auto updated = volume;
          updated.items = entries->size();
          (void)remember_volume(places.index, updated);
        }
      }
    }
    for (auto& entry : *entries) {
      entry.volume = place.volume;
      listing.entries.push_back(std::move(entry));
    }
  }
  // Stable, so equal times keep the home folder's items first, then the index order: home A at 5,
  // other volumes' B at 5 and C at 9 give C, A, B.
  std::stable_sort(listing.entries.begin(), listing.entries.end(),
                   [](const QuarantineEntry& a, const QuarantineEntry& b) {
                     return a.quarantinedAt > b.quarantinedAt;
                   });
  return listing;
}

std::expected<QuarantineVolume, std::string> quarantine_folder_for(
    const QuarantinePlaces& places, const std::filesystem::path& parent) {
  const auto other_volume = [](const std::string& why) {
    return std::unexpected(std::string(kOtherVolume) + (why.empty() ? "" : "：" + why));
  };
  auto home = platform::volume_of(places.home);
  if (!home) return other_volume(home.error().text());
  auto holder = platform::volume_of(parent);
  if (!holder) return other_volume(holder.error().text());
  // Volumes are compared by id, not by the text of their top folders.
  if (holder->id == home->id)
    return QuarantineVolume{places.home, platform::path_text(home->top), true};
  if (places.index.empty()) return other_volume("");
  auto folder = platform::prepare_volume_quarantine(*holder);
  if (!folder) return other_volume(folder.error().text());
  const auto volume = platform::path_text(holder->top);
  const auto folder_text = platform::path_text(*folder);
  // Remembered before any item is made there, so that no item is ever left out of the list.
  bool known = false;
  for (const auto& indexed : read_volume_index(places.index)) {
    // Both must match: a volume whose folder has changed is recorded again.
    known = known || (indexed.volume == volume && indexed.folder == folder_text);
  }
  if (!known) {
    // The count starts at 0; the next listing that finds, say, 3 items there records 3.
    if (auto remembered = remember_volume(places.index, {volume, folder_text, 0}); !remembered) {
      return std::unexpected(remembered.error());
    }
  }
  return QuarantineVolume{*folder, volume, false};
}

}  // namespace corvell
