#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_handle.h"
#include "platform/directory_handle.h"
#include "quarantine/quarantine_entry.h"

namespace corvell {

// The places that make up one item of the quarantine.
struct QuarantineItemPaths {
  std::string id;                  // lower-case hyphenated form
  std::filesystem::path folder;    // <quarantine folder>/<id>
  std::filesystem::path manifest;  // <item folder>/manifest.json
  std::filesystem::path content;   // <item folder>/content
};

// The quarantine folder (the local application folder joined with "quarantine"), created with
// every missing folder above it on each call.
[[nodiscard]] std::expected<std::filesystem::path, std::string> quarantine_root(
    const HostHandle& host);

// The quarantine folder opened for one operation (move, restore or purge). Opening it finishes
// what interrupted operations left behind (see finish_leftovers) and then holds the folder's
// shared lock until the object is destroyed, so that no clean-up ever races an operation in
// flight, in this process or another.
class QuarantineFolder {
 public:
  // Errors: "无法读取隔离区：{detail}" when the folder cannot be opened or locked.
  static std::expected<QuarantineFolder, std::string> open(const std::filesystem::path& folder);

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] const platform::DirectoryHandle& handle() const { return handle_; }

 private:
  QuarantineFolder(std::filesystem::path path, platform::DirectoryHandle handle,
                   platform::FileLock lock);
  std::filesystem::path path_;
  platform::DirectoryHandle handle_;
  platform::FileLock lock_;
};

// Names inside the quarantine folder that are never items: the lock file and item folders
// that a purge has taken out of the listed set and is deleting.
inline constexpr std::string_view kLockFileName = ".lock";
inline constexpr std::string_view kPurgingPrefix = ".purge-";
// Item folders whose payload a restore has put back, holding only their record until deleted.
inline constexpr std::string_view kRestoredPrefix = ".restored-";
// The record of an item while it is being written, before it is renamed into place.
inline constexpr std::string_view kRecordTempName = "manifest.json.new";

// Finishes what interrupted operations left, when no operation holds the folder: item folders
// holding no payload (only a record, a record being written, or nothing: a move cut short
// before its payload arrived, or a restore cut short after it left) are removed; with
// `delete_purged` the folders a purge or a restore took out of the list are deleted too. Anything
// else (an item folder with a payload but no readable record, stray files) is left untouched.
void finish_leftovers(const std::filesystem::path& folder, const platform::DirectoryHandle& handle,
                      bool delete_purged);

// Deletes the folders that restores have taken out of the list (see kRestoredPrefix). Nothing
// else ever touches them, so this needs no lock and may run beside any operation; what it
// cannot delete now is left for the next call or the next operation's clean-up.
void delete_restored_leftovers(const std::filesystem::path& folder);

// Reads and parses one manifest.json.
[[nodiscard]] std::expected<QuarantineEntry, std::string> read_entry(
    const std::filesystem::path& manifest);

// Reads and parses the manifest.json of an opened item folder, never through a link.
[[nodiscard]] std::expected<QuarantineEntry, std::string> read_entry_in(
    const platform::DirectoryHandle& item_folder);

// The manifest.json bytes of an entry.
[[nodiscard]] std::expected<std::string, std::string> render_entry(const QuarantineEntry& entry);

// Renders the entry, writes it under a temporary name and renames it over the path, so that the
// record there is at every moment complete or absent (or the previous one).
[[nodiscard]] std::expected<void, std::string> write_entry(const std::filesystem::path& manifest,
                                                           const QuarantineEntry& entry);

// Writes the record of a new item into its opened folder: under a temporary name first, then
// renamed into place. Fails when a record is there already. A failure leaves no file behind.
// The record reaches the disk at the folder's next flush_volume.
[[nodiscard]] std::expected<void, std::string> write_new_entry_in(
    const platform::DirectoryHandle& item_folder, const QuarantineEntry& entry);

// The item paths for an id sent by the page; only UUID texts are accepted, so an id can never
// name anything outside the quarantine folder.
[[nodiscard]] std::expected<QuarantineItemPaths, std::string> locate_item(
    const std::filesystem::path& quarantine_folder, std::string_view id_text);

// The paths of a new item folder with the given id (already in lower-case hyphenated form).
[[nodiscard]] QuarantineItemPaths item_paths(const std::filesystem::path& quarantine_folder,
                                             const std::string& id);

// Every readable record whose payload is present, newest first; records with equal times keep
// the listing order. Item folders are reached without following links; names beginning with
// "." are the quarantine's own and never listed. Finishes the cheap leftovers of interrupted
// operations first (never the deletion of purged folders, which waits for the next operation).
[[nodiscard]] std::expected<std::vector<QuarantineEntry>, std::string> list_quarantine(
    const HostHandle& host);

}  // namespace corvell
