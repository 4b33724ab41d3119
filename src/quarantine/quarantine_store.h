#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// The quarantine folder of a local application folder (that folder joined with "quarantine"),
// created with every missing folder above it on each call.
[[nodiscard]] std::expected<std::filesystem::path, std::string> quarantine_folder_in(
    const std::filesystem::path& local_app_folder);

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

// Opens the quarantine folders of every mounted volume, the home folder first: an error when the
// home folder cannot be opened; another volume's folder that cannot be opened is left out.
[[nodiscard]] std::expected<std::vector<QuarantineFolder>, std::string> open_quarantine_folders(
    const std::vector<std::filesystem::path>& folders);

// Which of the opened folders holds the item with this id (listed, or claimed by an operation);
// the first (the home folder) when none does or the id is not one.
[[nodiscard]] std::size_t holding_folder(const std::vector<QuarantineFolder>& folders,
                                         std::string_view id_text);

// Names inside the quarantine folder that are never items. An item is claimed by one restore or
// one purge by renaming its folder out of the listed set; only one rename can win.
inline constexpr std::string_view kLockFileName = ".lock";
// An item folder a purge has claimed and is deleting.
inline constexpr std::string_view kPurgingPrefix = ".purge-";
// An item folder a restore has claimed and is putting back.
inline constexpr std::string_view kRestoringPrefix = ".restoring-";
// Item folders whose payload a restore has put back, holding only their record until deleted.
inline constexpr std::string_view kRestoredPrefix = ".restored-";
// Item folders whose purge was cut short, waiting for delete_leftovers to finish them.
inline constexpr std::string_view kDeletingPrefix = ".deleting-";
// The record of an item while it is being written, before it is renamed into place.
inline constexpr std::string_view kRecordTempName = "manifest.json.new";

// The name of an item folder claimed by an operation (one of the prefixes above).
[[nodiscard]] std::string claimed_name(std::string_view prefix, const std::string& id);

// Whether the quarantine folder's own entry is a link (or cannot be examined): its clean-ups then
// touch nothing.
[[nodiscard]] bool is_link_in_place(const std::filesystem::path& folder);

// Whether a restore or a purge holds the item with this id now.
[[nodiscard]] bool is_claimed(const platform::DirectoryHandle& root, const std::string& id);

// The answer to an operation on an item that another one (another window) holds.
inline constexpr std::string_view kClaimedElsewhere = "该项目正由另一个窗口处理";

// Finishes the claims interrupted operations left, when no operation holds the folder, by
// renames only: a restore cut short before its payload left gives the item back to the list; a
// purge cut short waits as kDeletingPrefix for delete_leftovers (purge_items.h). One pass over
// the folder's names, never a look into each item: an operation's cost does not grow with the
// quarantine's size. Item folders holding no payload are removed by the listing
// (list_quarantine_in), which looks into every item anyway.
void finish_leftovers(const std::filesystem::path& folder, const platform::DirectoryHandle& handle);

// The largest record read: a record holds one path and a few short members, so anything larger
// is not one of ours and is never read whole.
inline constexpr std::uint64_t kMaxRecordBytes = 1 << 20;

// Reads and parses one manifest.json: a regular file of at most kMaxRecordBytes, never reached
// through a link at its own name; a pipe, device or larger file is refused at once.
[[nodiscard]] std::expected<QuarantineEntry, std::string> read_entry(
    const std::filesystem::path& manifest);

// Reads and parses the manifest.json (or the record `name`) of an opened item folder, never
// through a link, with the bounds of read_entry.
[[nodiscard]] std::expected<QuarantineEntry, std::string> read_entry_in(
    const platform::DirectoryHandle& item_folder);
[[nodiscard]] std::expected<QuarantineEntry, std::string> read_entry_in(
    const platform::DirectoryHandle& item_folder, const std::filesystem::path& name);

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

// Every readable record whose payload is present, newest first, each under its folder's name
// (the id that addresses it, whatever the record's `id` says); equal times keep the listing
// order. Item folders are reached without following links; names beginning with "." are the
// quarantine's own and never listed. Finishes the cheap leftovers of interrupted operations,
// never the deletion of a payload, which waits for delete_leftovers: the claims first (as
// finish_leftovers does), then, when no operation holds the folder, the item folders found
// holding no payload (only a record, a record being written, or nothing: a move cut short before
// its payload arrived, or a restore cut short after it left) are removed. Anything else (an item
// folder with a payload but no readable record, stray files) is left untouched.
[[nodiscard]] std::expected<std::vector<QuarantineEntry>, std::string> list_quarantine_in(
    const std::filesystem::path& quarantine_folder);

}  // namespace corvell
