#include "host/quarantine_commands.h"

#include "quarantine/purge_items.h"
#include "quarantine/quarantine_store.h"
#include "quarantine/restore_items.h"

namespace corvell {

std::expected<std::filesystem::path, std::string> quarantine_root(const HostHandle& host) {
  auto local = host.local_app_folder();
  if (!local) return std::unexpected("无法定位隔离区：" + local.error());
  return quarantine_folder_in(*local);
}

std::expected<std::vector<QuarantineEntry>, std::string> list_quarantine(const HostHandle& host) {
  auto root = quarantine_root(host);
  if (!root) return std::unexpected(root.error());
  return list_quarantine_in(*root);
}

std::expected<OperationReport, std::string> quarantine_items(const HostHandle& host,
                                                             const QuarantineRequest& request) {
  auto root = quarantine_root(host);
  if (!root) return std::unexpected(root.error());
  return quarantine_items_in(*root, request, host.stop_token());
}

std::expected<OperationReport, std::string> restore_items(const HostHandle& host,
                                                          const IdsRequest& request) {
  auto root = quarantine_root(host);
  if (!root) return std::unexpected(root.error());
  return restore_items_in(*root, request, host.stop_token());
}

std::expected<OperationReport, std::string> purge_items(const HostHandle& host,
                                                        const IdsRequest& request) {
  auto root = quarantine_root(host);
  if (!root) return std::unexpected(root.error());
  return purge_items_in(*root, request, host.stop_token());
}

}  // namespace corvell
