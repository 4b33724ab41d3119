#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/json.h"
#include "host/event_sink.h"
#include "host/responder.h"

namespace corvell::desktop {

// What the process asks of the shell.
struct ShellOptions {
  bool automation = false;  // allow a WebDriver session to drive the window (tests only)
};

// Called on the window's event thread for every command of the page. It completes the responder
// (now or later, from any thread); the shell carries the answer back to the page.
using CommandHandler =
    std::move_only_function<void(std::string_view name, const Json& args, Responder& responder)>;

// The platform's web-view shell: one window "main" whose web view shows the embedded page with
// the bridge `window.__CORVELL__` (invoke, listen, pickDirectory). The WebKitGTK implementation
// lives in webkit_shell.cpp, the WebView2 one in webview2_shell.cpp.
class Shell {
 public:
  virtual ~Shell() = default;

  // The channel for named events to the page; usable from any thread, at any time.
  [[nodiscard]] virtual std::shared_ptr<EventSink> event_sink() const = 0;

  // Shows the window, loads the page and runs the event loop until the window closes. An error
  // is the description of a failure that ended the window early.
  [[nodiscard]] virtual std::expected<void, std::string> run(CommandHandler handler) = 0;
};

// Creates the window and its web view. Fails with a description when there is no display or the
// web view cannot be created.
[[nodiscard]] std::expected<std::unique_ptr<Shell>, std::string> create_shell(
    const ShellOptions& options);

}  // namespace corvell::desktop
