/*
 * Carries events and bridge answers to the page along one path: the JSON is rendered on the
 * calling thread, then a queued task posts it to the view.
 */
#include "host/desktop/webview2_channel.h"

#include <string>

#include "host/desktop/webview2.h"
#include "host/desktop/win32_text.h"

namespace corvell::desktop {

void WebView2Channel::send(const Json& message) noexcept {
  try {
    auto text = to_wide(json::render_compact(message));
    // The task keeps the channel alive and tests the view when it runs, since the view may close
    // while the task waits.
    ui_->post([self = shared_from_this(), text = std::move(text)] {
      if (self->view_ != nullptr) self->view_->PostWebMessageAsJson(text.c_str());
    });
  } catch (...) {
    // Fire-and-forget: a message that cannot be rendered or queued is dropped.
  }
}

void WebView2Channel::emit(std::string_view event, const Json& payload) noexcept {
  try {
    send(Json{{"event", std::string(event)}, {"payload", payload}});
  } catch (...) {
  }
}

// A moved-from reply has no channel and stays silent.
WebView2Reply::~WebView2Reply() {
  if (channel_) answer(false, "the shell dropped the request");
}

void WebView2Reply::answer(bool ok, const std::string& text) {
  if (!channel_) return;
  Json message{{"id", id_}, {"ok", ok}};
  message[ok ? "value" : "error"] = text;
  channel_->send(message);
  // Releasing the channel marks the request as answered, so a second answer or the destructor
  // sends nothing.
  channel_.reset();
}

}  // namespace corvell::desktop
