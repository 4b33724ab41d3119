/*
 * Calls a back-end command in this process and blocks until its answer arrives. `call` passes a
 * responder to the command table; the responder stores the result in an `Answer` and wakes the
 * caller, while scan progress events are forwarded to the progress line. Ctrl-C is noticed between
 * waits of 50 ms.
 */
#include "host/cli/command_client.h"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>

#include "host/cli/cli_definition.h"
#include "host/command_surface.h"
#include "platform/secret_store.h"
#include "platform/terminal.h"
#include "system/scan_progress.h"

namespace corvell::cli {
namespace {

class ProgressEvents final : public EventSink {
 public:
  explicit ProgressEvents(ProgressLine& progress) : progress_(progress) {}
  void emit(std::string_view event, const Json& payload) noexcept override {
    if (event == kScanProgressEvent) progress_.scan_progress(payload);
  }

 private:
  // Only a reference, so the progress line must outlive the client and its runtime.
  ProgressLine& progress_;
};

// The answer of one command, handed over from the runtime's thread.
struct Answer {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<CommandResult> result;
};

}  // namespace

CommandClient::CommandClient(ProgressLine& progress)
    : progress_(progress),
      runtime_(2, 2),
      host_(runtime_, std::make_shared<ProgressEvents>(progress), platform::system_secret_store(),
            stop_.get_token()) {}

CommandResult CommandClient::call(std::string_view command, const Json& request,
                                  OnInterrupt on_interrupt, const std::string& status) {
  // Shared with the responder, so the record lives until the last side lets go of it.
  auto answer = std::make_shared<Answer>();
  Responder responder([answer](CommandResult result) {
    {
      std::lock_guard lock(answer->mutex);
      answer->result = std::move(result);
    }
    answer->ready.notify_all();
  });
  Json args = Json::object();
  if (!request.is_null()) args["request"] = request;

  const platform::InterruptWatch watch;
  if (!status.empty()) progress_.status(status);
  if (!handle_command(command, args, host_, responder)) {
    return std::unexpected(unknown_command_text(command));
  }
  std::unique_lock lock(answer->mutex);
  // The predicate is tested before the first wait, so a command that has answered inline returns
  // at once.
  while (!answer->ready.wait_for(lock, std::chrono::milliseconds(50),
                                 [&] { return answer->result.has_value(); })) {
    // The stop is requested once; after that the loop only waits for the command's answer.
    if (!watch.interrupted() || stop_.stop_requested()) continue;
    if (on_interrupt == OnInterrupt::cancel) {
      // A scan only reads: ending the process leaves nothing behind.
      progress_.clear();
      std::cerr << "已取消。\n";
      platform::end_process_now(kExitInterrupted);
    }
    stop_.request_stop();
    progress_.status("已收到 Ctrl-C：完成手头的项目后停止…");
  }
  return std::move(*answer->result);
}

}  // namespace corvell::cli
