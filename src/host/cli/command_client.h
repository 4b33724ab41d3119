#pragma once

// The command line's way into the back end: the same command table the window and the headless
// runner answer from, called in this process and waited for.

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/json.h"
#include "host/cli/terminal_output.h"
#include "host/host_handle.h"
#include "host/responder.h"
#include "host/runtime.h"

namespace corvell::cli {

// What Ctrl-C does while a command runs.
enum class OnInterrupt {
  cancel,       // the command is abandoned and the process ends with status 130 (a scan)
  finish_item,  // the command is asked to stop after the item in hand and answers (a move)
};

class CommandClient {
 public:
  // Scan progress events go to `progress`.
  explicit CommandClient(ProgressLine& progress);

  // Calls `command` with `request` as its argument record (null: no argument) and waits for the
  // answer; `status`, if any, is shown on the progress line meanwhile.
  CommandResult call(std::string_view command, const Json& request, OnInterrupt on_interrupt,
                     const std::string& status = {});

  // Whether Ctrl-C asked a command to stop.
  [[nodiscard]] bool stopped() const { return stop_.stop_requested(); }

  [[nodiscard]] const HostHandle& host() const { return host_; }

 private:
  ProgressLine& progress_;
  Runtime runtime_;
  std::stop_source stop_;
  HostHandle host_;
};

}  // namespace corvell::cli
