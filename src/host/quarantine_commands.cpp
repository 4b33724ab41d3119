/*
 * Runs the quarantine's operations with inputs taken from the host. Each call resolves the places
 * afresh, and an error there ends it before any item is touched. Moving items in gets the places
 * whole, index included, while restoring and purging get only the folders mounted at that moment.
 * These three then recount the volumes before handing back their report, whether it holds a value
 * or an error.
 */
#include "host/quarantine_commands.h"

#include "quarantine/purge_items.h"
#include "quarantine/quarantine_store.h"
#include "quarantine/restore_items.h"

namespace corvell {
namespace {

std::vector<std::filesystem::path> mounted_folders(const QuarantinePlaces& places) {
  std::vector<std::filesystem::path> folders;
  for (const auto& place : mounted_quarantine(places).folders) folders.push_back(place.folder);
  return folders;
}

// Lists every volume once more after an operation, so that the index counts each volume's items
// as they are when it is unplugged.
void recount_volumes(const QuarantinePlaces& places) {
  // An empty index names no other volume to count, so the listing is skipped. Its result is
  // dropped because a failed recount must not replace the report of an operation that has already
  // run.
  if (!read_volume_index(places.index).empty()) (void)list_quarantine_places(places);
}

}  // namespace

std::expected<std::filesystem::path, std::string> quarantine_root(const HostHandle& host) {
  auto local = host.local_app_folder();
  if (!local) return std::unexpected("无法定位隔离区：" + local.error());
  return quarantine_folder_in(*local);
}

std::expected<QuarantinePlaces, std::string> quarantine_places(const HostHandle& host) {
  auto root = quarantine_root(host);
  if (!root) return std::unexpected(root.error());
  // The root's parent is the local application folder: a root of X/quarantine puts the index at
  // X/quarantine-volumes, outside the folder that holds the items.
  return QuarantinePlaces{*root, root->parent_path() / "quarantine-volumes"};
}

std::expected<QuarantineListing, std::string> list_quarantine_listing(const HostHandle& host) {
  auto places = quarantine_places(host);
  if (!places) return std::unexpected(places.error());
  return list_quarantine_places(*places);
}

std::expected<std::vector<QuarantineEntry>, std::string> list_quarantine(const HostHandle& host) {
  auto listing = list_quarantine_listing(host);
  if (!listing) return std::unexpected(listing.error());
  // Only the entries are moved out; the count of items on unmounted volumes ends with the local
  // listing.
  return std::move(listing->entries);
}

std::expected<OperationReport, std::string> quarantine_items(const HostHandle& host,
                                                             const QuarantineRequest& request) {
  auto places = quarantine_places(host);
  if (!places) return std::unexpected(places.error());
  auto report = quarantine_items_in(*places, request, host.stop_token());
  recount_volumes(*places);
  return report;
}

std::expected<OperationReport, std::string> restore_items(const HostHandle& host,
                                                          const IdsRequest& request) {
  auto places = quarantine_places(host);
  if (!places) return std::unexpected(places.error());
  auto report = restore_items_in(mounted_folders(*places), request, host.stop_token());
  recount_volumes(*places);
  return report;
}

std::expected<OperationReport, std::string> purge_items(const HostHandle& host,
                                                        const IdsRequest& request) {
  auto places = quarantine_places(host);
  if (!places) return std::unexpected(places.error());
  auto report = purge_items_in(mounted_folders(*places), request, host.stop_token());
  recount_volumes(*places);
  return report;
}

void delete_all_leftovers(const HostHandle& host) {
  auto places = quarantine_places(host);
  // Cleaning is best effort: unresolved places end it quietly, with nothing deleted.
  if (!places) return;
  for (const auto& folder : mounted_folders(*places)) delete_leftovers(folder);
}

}  // namespace corvell
