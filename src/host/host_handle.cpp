/*
 * Gives commands their folders, events and stop signals. Copies of a HostHandle share one
 * StopGroup, so a stop through one copy reaches tokens taken through another.
 */
#include "host/host_handle.h"

#include "host/app_identity.h"
#include "platform/known_folders.h"

namespace corvell {

// Keeps only a pointer to the runtime, which must outlive the handle and its copies.
HostHandle::HostHandle(Runtime& runtime, std::shared_ptr<EventSink> events,
                       std::shared_ptr<platform::SecretStore> secrets, std::stop_token stop)
    : runtime_(&runtime),
      events_(std::move(events)),
      secrets_(std::move(secrets)),
      stop_(std::move(stop)),
      settings_saves_(std::make_shared<StopGroup>()) {}

std::stop_token StopGroup::token() {
  std::lock_guard lock(mutex_);
  return source_.get_token();
}

void StopGroup::stop_all() {
  std::lock_guard lock(mutex_);
  source_.request_stop();
  // A stopped source stays stopped, so a new one is needed for later tokens. The lock spans both
  // steps, so token() can't hand out one from the spent source.
  source_ = std::stop_source();
}

std::string_view HostHandle::app_identifier() const {
  return kAppIdentifier;
}

std::expected<std::filesystem::path, std::string> HostHandle::roaming_app_folder() const {
  auto base = platform::roaming_app_data_folder();
  // A failed folder lookup passes its error text on unchanged.
  if (!base) return std::unexpected(base.error());
  return *base / kAppIdentifier;
}

std::expected<std::filesystem::path, std::string> HostHandle::local_app_folder() const {
  auto base = platform::local_app_data_folder();
  if (!base) return std::unexpected(base.error());
  return *base / kAppIdentifier;
}

void HostHandle::emit(std::string_view event, const Json& payload) const noexcept {
  // Without a sink the event is silently dropped.
  if (events_) events_->emit(event, payload);
}

void spawn_command(const HostHandle& host, std::move_only_function<void()> unit) {
  host.runtime().spawn(std::move(unit));
}

}  // namespace corvell
