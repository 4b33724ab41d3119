#pragma once

#include <memory>

#include "host/desktop/shell.h"
#include "host/desktop/webview2.h"
#include "host/desktop/webview2_channel.h"
#include "host/desktop/win32_ui_thread.h"

namespace corvell::desktop {

// The native end of window.__CORVELL__ in a WebView2 view: answers the page's web messages
// ({id, message}) through `channel`. "invoke" goes to the command handler (answered on the
// window's thread whenever the responder completes); "pick-directory" opens the folder dialog
// over `window`. Only the app's own page is answered: a message from any other address gets no
// answer at all.
class WebView2Bridge {
 public:
  WebView2Bridge(std::shared_ptr<UiThread> ui, std::shared_ptr<WebView2Channel> channel)
      : ui_(std::move(ui)), channel_(std::move(channel)) {}

  void set_window(HWND window) { window_ = window; }
  void set_handler(CommandHandler handler) { handler_ = std::move(handler); }

  // The view's WebMessageReceived (window thread).
  HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args);

 private:
  std::shared_ptr<UiThread> ui_;
  std::shared_ptr<WebView2Channel> channel_;
  HWND window_ = nullptr;
  CommandHandler handler_;
};

}  // namespace corvell::desktop
