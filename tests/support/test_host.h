#pragma once

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "host/command_surface.h"
#include "host/event_sink.h"
#include "host/host_handle.h"
#include "host/responder.h"
#include "host/runtime.h"

namespace corvell::testing {

// Events the back end emitted, in order.
class RecordingEventSink final : public EventSink {
 public:
  void emit(std::string_view event, const Json& payload) noexcept override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
  }
  std::vector<std::pair<std::string, Json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

// A runtime and a host handle whose events are recorded; folders come from the environment.
class TestHost {
 public:
  TestHost()
      : runtime_(2, 2), events_(std::make_shared<RecordingEventSink>()), host_(runtime_, events_) {}

  const HostHandle& host() const { return host_; }
  const RecordingEventSink& events() const { return *events_; }

  // Calls a command through the command handler and waits for its answer. An unknown name
  // answers with the bridge's text.
  CommandResult call(std::string_view name, const Json& args = Json::object()) const {
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto answer = promise->get_future();
    Responder responder([promise](CommandResult result) { promise->set_value(std::move(result)); });
    if (!handle_command(name, args, host_, responder)) {
      responder.complete(std::unexpected(unknown_command_text(name)));
    }
    return answer.get();
  }

 private:
  Runtime runtime_;
  std::shared_ptr<RecordingEventSink> events_;
  HostHandle host_;
};

}  // namespace corvell::testing
