#include "quarantine/quarantine_store.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#include "common/uuid.h"
#include "platform/directory_reader.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "quarantine/entry_reader.h"

namespace corvell {

std::expected<std::filesystem::path, std::string> quarantine_folder_in(
    const std::filesystem::path& local_app_folder) {
  auto folder = local_app_folder / "quarantine";
  if (auto created = platform::create_directories(folder); !created) {
    return std::unexpected("无法创建隔离区：" + created.error().text());
  }
  return folder;
}

namespace {

constexpr char kRecordName[] = "manifest.json";
constexpr char kPayloadName[] = "content";

std::expected<QuarantineEntry, std::string> parse_entry(
    const platform::ReadResult<std::string>& bytes) {
  if (!bytes) return std::unexpected("无法读取隔离记录：" + bytes.error().text());
  auto entry = read_entry_text(*bytes);
  if (!entry) return std::unexpected("隔离记录已损坏：" + entry.error());
  return entry;
}

std::string write_error_text(const platform::OsError& error) {
  const char* prefix = platform::error_kind(error) == platform::ErrorKind::disk_full
                           ? "磁盘空间已满，无法写入隔离记录："
                           : "无法写入隔离记录：";
  return prefix + error.text();
}

bool begins_with_dot(const platform::DirectoryEntry& entry) {
  return !entry.name.empty() && entry.name.front() == '.';
}

// Whether an item folder holds nothing but a readable record, a record being written, or
// nothing at all: what a move cut short before its payload arrived, or a restore cut short
// after its payload left, leaves behind. A corrupt record is never one of ours: left untouched.
bool holds_no_payload(const std::filesystem::path& item_folder,
                      const platform::DirectoryHandle& item) {
  auto reader = platform::DirectoryReader::open(item_folder);
  if (!reader) return false;
  bool record = false;
  while (auto next = reader->next()) {
    if (!*next) return false;
    const std::filesystem::path name((*next)->name);
    if (name == kRecordName) {
      record = true;
    } else if (name != kRecordTempName) {
      return false;
    }
  }
  return !record || read_entry_in(item).has_value();
}

void remove_if_payloadless(const std::filesystem::path& folder,
                           const platform::DirectoryHandle& root,
                           const std::filesystem::path& name) {
  auto item = root.open_child(name);
  // Most item folders hold their payload: one look at it settles those without listing them.
  if (!item || item->child_metadata(kPayloadName)) return;
  if (!holds_no_payload(folder / name, *item)) return;
  (void)item->remove_child_file(kRecordTempName);
  (void)item->remove_child_file(kRecordName);
  (void)root.remove_child_directory(name);
}

// A large quarantine's listing is read on up to this many threads, each taking at least
// kItemsPerThread items (fewer are not worth a thread).
constexpr std::size_t kMaxListingThreads = 4;
constexpr std::size_t kItemsPerThread = 2048;

// What one thread found in its part of the listing, in the listing's order.
struct ListedPart {
  std::vector<QuarantineEntry> entries;
  std::vector<std::filesystem::path> payloadless;
  std::exception_ptr failure;
};

// Looks at one item folder: an item is there once its record is readable and its payload has
// arrived; a folder without a payload goes to `payloadless`. Listed under the name that
// addresses it, whatever id the record claims.
void look_at_item(const platform::DirectoryHandle& root, const std::filesystem::path& name,
                  ListedPart& out) {
  // Both looks reach into the item folder from the quarantine folder, without opening the item
  // folder apart. A name that is no folder, or a link put in a folder's place, never lists: the
  // record is read without following a link anywhere on its way, and a folder found without a
  // payload is removed only after it is opened without following a link.
  if (!root.metadata_in_child(name, kPayloadName)) {
    out.payloadless.push_back(name);
    return;
  }
  if (auto entry = parse_entry(root.read_file_in_child(name, kRecordName, kMaxRecordBytes))) {
    entry->id = platform::native_name_text(name.native());
    out.entries.push_back(std::move(*entry));
  }
}

}  // namespace

QuarantineFolder::QuarantineFolder(std::filesystem::path path, platform::DirectoryHandle handle,
                                   platform::FileLock lock)
    : path_(std::move(path)), handle_(std::move(handle)), lock_(std::move(lock)) {}

std::expected<QuarantineFolder, std::string> QuarantineFolder::open(
    const std::filesystem::path& folder) {
  auto handle = platform::DirectoryHandle::open(folder);
  if (!handle) return std::unexpected("无法读取隔离区：" + handle.error().text());
  finish_leftovers(folder, *handle);
  auto lock = platform::FileLock::shared(*handle, kLockFileName);
  if (!lock) {
    // The folder could be read; what fails is the lock file beside the items.
    if (platform::error_kind(lock.error()) == platform::ErrorKind::read_only) {
      return std::unexpected("无法写入隔离区（磁盘为只读）：" + lock.error().text());
    }
    return std::unexpected("无法读取隔离区：" + lock.error().text());
  }
  return QuarantineFolder(folder, std::move(*handle), std::move(*lock));
}

std::expected<std::vector<QuarantineFolder>, std::string> open_quarantine_folders(
    const std::vector<std::filesystem::path>& folders) {
  std::vector<QuarantineFolder> opened;
  for (const auto& folder : folders) {
    auto one = QuarantineFolder::open(folder);
    if (!one) {
      if (opened.empty()) return std::unexpected(one.error());
      continue;
    }
    opened.push_back(std::move(*one));
  }
  return opened;
}

std::size_t holding_folder(const std::vector<QuarantineFolder>& folders, std::string_view id_text) {
  if (folders.size() < 2) return 0;  // the only folder is the first
  auto id = normalize_uuid(id_text);
  if (!id) return 0;
  for (std::size_t k = 0; k < folders.size(); ++k) {
    const auto& root = folders[k].handle();
    if (root.child_metadata(*id) || is_claimed(root, *id)) return k;
  }
  return 0;
}

std::string claimed_name(std::string_view prefix, const std::string& id) {
  return std::string(prefix) + id;
}

bool is_link_in_place(const std::filesystem::path& folder) {
  auto own = platform::link_metadata(folder);
  return !own || own->is_link();
}

bool is_claimed(const platform::DirectoryHandle& root, const std::string& id) {
  return root.child_metadata(claimed_name(kPurgingPrefix, id)).has_value() ||
         root.child_metadata(claimed_name(kRestoringPrefix, id)).has_value();
}

namespace {

// The folder held exclusively for finishing leftovers: none while an operation holds it (its
// state is not a leftover; never waited for) or a link stands in place of the folder (it leads
// somewhere else: nothing there is ours to remove, though operations still reach their own items
// through it).
std::optional<platform::FileLock> hold_for_leftovers(const std::filesystem::path& folder,
                                                     const platform::DirectoryHandle& handle) {
  if (is_link_in_place(folder)) return std::nullopt;
  auto exclusive = platform::FileLock::try_exclusive(handle, kLockFileName);
  if (!exclusive || !*exclusive) return std::nullopt;
  return std::move(**exclusive);
}

// Gives back the restores cut short and hands the purges cut short on as kDeletingPrefix. The
// caller holds the folder (hold_for_leftovers).
void finish_claims(const std::filesystem::path& folder, const platform::DirectoryHandle& handle) {
  auto reader = platform::DirectoryReader::open(folder);
  if (!reader) return;
  std::vector<std::string> restoring;
  std::vector<std::string> purging;
  while (auto next = reader->next()) {
    if (!*next || !begins_with_dot(**next)) continue;
    const auto text = platform::path_text(std::filesystem::path((*next)->name));
    if (text.starts_with(kRestoringPrefix)) {
      restoring.push_back(text.substr(kRestoringPrefix.size()));
    } else if (text.starts_with(kPurgingPrefix)) {
      purging.push_back(text.substr(kPurgingPrefix.size()));
    }
  }
  // A restore cut short gives its item back; should its payload have left already, the folder
  // holds no payload and the next listing removes it.
  for (const auto& id : restoring) {
    (void)handle.rename_child(claimed_name(kRestoringPrefix, id), handle, id);
  }
  for (const auto& id : purging) {
    (void)handle.rename_child(claimed_name(kPurgingPrefix, id), handle,
                              claimed_name(kDeletingPrefix, id));
  }
}

}  // namespace

void finish_leftovers(const std::filesystem::path& folder,
                      const platform::DirectoryHandle& handle) {
  const auto hold = hold_for_leftovers(folder, handle);
  if (!hold) return;
  finish_claims(folder, handle);
}

std::expected<QuarantineEntry, std::string> read_entry(const std::filesystem::path& manifest) {
  // The record of an item is never reached through a link.
  auto folder =
      platform::DirectoryHandle::open(manifest.has_parent_path() ? manifest.parent_path() : ".");
  if (!folder) return std::unexpected("无法读取隔离记录：" + folder.error().text());
  return read_entry_in(*folder, manifest.filename());
}

std::expected<QuarantineEntry, std::string> read_entry_in(
    const platform::DirectoryHandle& item_folder, const std::filesystem::path& name) {
  return parse_entry(item_folder.read_child_file(name, kMaxRecordBytes));
}

std::expected<QuarantineEntry, std::string> read_entry_in(
    const platform::DirectoryHandle& item_folder) {
  return read_entry_in(item_folder, kRecordName);
}

std::expected<std::string, std::string> render_entry(const QuarantineEntry& entry) {
  try {
    return json::render_pretty(Json(entry));
  } catch (const std::exception& error) {
    return std::unexpected("无法生成隔离记录：" + std::string(error.what()));
  }
}

std::expected<void, std::string> write_entry(const std::filesystem::path& manifest,
                                             const QuarantineEntry& entry) {
  auto bytes = render_entry(entry);
  if (!bytes) return std::unexpected(bytes.error());
  auto parent = manifest.parent_path();
  auto folder = platform::DirectoryHandle::open(parent.empty() ? "." : parent);
  if (!folder) return std::unexpected(write_error_text(folder.error()));
  const auto temp = manifest.filename().string() + ".new";
  (void)folder->remove_child_file(temp);
  if (auto written = folder->write_new_file(temp, *bytes); !written) {
    return std::unexpected(write_error_text(written.error()));
  }
  if (auto renamed = folder->replace_child_file(temp, manifest.filename()); !renamed) {
    (void)folder->remove_child_file(temp);
    return std::unexpected(write_error_text(renamed.error()));
  }
  return {};
}

std::expected<void, std::string> write_new_entry_in(const platform::DirectoryHandle& item_folder,
                                                    const QuarantineEntry& entry) {
  auto bytes = render_entry(entry);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto written = item_folder.write_new_file(kRecordTempName, *bytes); !written) {
    return std::unexpected(write_error_text(written.error()));
  }
  if (auto renamed = item_folder.rename_child(kRecordTempName, item_folder, kRecordName);
      !renamed) {
    (void)item_folder.remove_child_file(kRecordTempName);
    return std::unexpected(write_error_text(renamed.error()));
  }
  return {};
}

QuarantineItemPaths item_paths(const std::filesystem::path& quarantine_folder,
                               const std::string& id) {
  auto folder = quarantine_folder / id;
  return QuarantineItemPaths{id, folder, folder / "manifest.json", folder / "content"};
}

std::expected<QuarantineItemPaths, std::string> locate_item(
    const std::filesystem::path& quarantine_folder, std::string_view id_text) {
  auto id = normalize_uuid(id_text);
  if (!id) return std::unexpected(std::string("隔离项 ID 无效"));
  return item_paths(quarantine_folder, *id);
}

std::expected<std::vector<QuarantineEntry>, std::string> list_quarantine_in(
    const std::filesystem::path& quarantine_folder) {
  auto handle = platform::DirectoryHandle::open(quarantine_folder);
  if (!handle) return std::unexpected("无法读取隔离区：" + handle.error().text());
  if (const auto hold = hold_for_leftovers(quarantine_folder, *handle)) {
    finish_claims(quarantine_folder, *handle);
  }
  auto reader = platform::DirectoryReader::open(quarantine_folder);
  if (!reader) return std::unexpected("无法读取隔离区：" + reader.error().text());
  std::vector<std::filesystem::path> names;
  while (auto next = reader->next()) {
    if (!*next || begins_with_dot(**next)) continue;
    // Items are folders: what the listing already shows to be something else is never one.
    const auto kind = (*next)->kind;
    if (kind == platform::EntryKind::file || kind == platform::EntryKind::link) continue;
    names.emplace_back((*next)->name);
  }

  // Each item folder is looked at once: the folders without a payload are the leftovers
  // finish_leftovers removes, done here for those alone after the listing. Each item costs a
  // handful of system calls and a parse, so a large quarantine is read on a few threads, each
  // taking one contiguous part of the listing; the parts are joined in the listing's order.
  const std::size_t parts = std::clamp<std::size_t>(
      std::min<std::size_t>(std::thread::hardware_concurrency(), names.size() / kItemsPerThread), 1,
      kMaxListingThreads);
  std::vector<ListedPart> listed(parts);
  const auto read_part = [&](std::size_t part) {
    auto& out = listed[part];
    try {
      const auto begin = names.size() * part / parts;
      const auto end = names.size() * (part + 1) / parts;
      out.entries.reserve(end - begin);
      for (auto k = begin; k < end; ++k) look_at_item(*handle, names[k], out);
    } catch (...) {
      out.failure = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t part = 1; part < parts; ++part) {
      try {
        helpers.emplace_back(read_part, part);
      } catch (const std::system_error&) {
        read_part(part);  // no thread to be had: read that part here
      }
    }
    read_part(0);
  }
  // The order is found on pointers and each entry moved once: sorting the entries themselves
  // would move every one of them at each of the sort's merge passes.
  std::vector<QuarantineEntry*> order;
  for (auto& part : listed) {
    if (part.failure) std::rethrow_exception(part.failure);
    for (auto& entry : part.entries) order.push_back(&entry);
  }
  bool leftovers = false;
  for (const auto& part : listed) leftovers = leftovers || !part.payloadless.empty();
  if (leftovers) {
    if (const auto hold = hold_for_leftovers(quarantine_folder, *handle)) {
      for (const auto& part : listed) {
        for (const auto& name : part.payloadless) {
          remove_if_payloadless(quarantine_folder, *handle, name);
        }
      }
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const QuarantineEntry* a, const QuarantineEntry* b) {
                     return a->quarantinedAt > b->quarantinedAt;
                   });
  std::vector<QuarantineEntry> sorted;
  sorted.reserve(order.size());
  for (auto* entry : order) sorted.push_back(std::move(*entry));
  return sorted;
}

}  // namespace corvell
