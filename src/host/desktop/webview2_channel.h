#pragma once

#include <memory>
#include <string_view>

#include "host/desktop/win32_ui_thread.h"
#include "host/event_sink.h"

struct ICoreWebView2;

namespace corvell::desktop {

// The way from the shell into the page of a WebView2 view: web messages (PostWebMessageAsJson),
// carrying named events ({"event", "payload"}) and the bridge's answers. send() and emit() may be
// called from any thread: the message is rendered there and posted on the window's thread.
// Messages after the view is gone, or that fail to render, are dropped. Always owned by a
// shared_ptr.
class WebView2Channel final : public EventSink,
                              public std::enable_shared_from_this<WebView2Channel> {
 public:
  explicit WebView2Channel(std::shared_ptr<UiThread> ui) : ui_(std::move(ui)) {}

  // Window thread only: the view to deliver to, or nullptr once it is gone.
  void set_view(ICoreWebView2* view) { view_ = view; }

  void send(const Json& message) noexcept;
  void emit(std::string_view event, const Json& payload) noexcept override;

 private:
  std::shared_ptr<UiThread> ui_;
  ICoreWebView2* view_ = nullptr;  // not owned; read and written on the window's thread only
};

// The answer to one bridge request, sent back as {"id", "ok", "value" | "error"}. Answers at most
// once; dropped unanswered, it rejects the page's promise.
class WebView2Reply {
 public:
  WebView2Reply(std::shared_ptr<WebView2Channel> channel, Json id)
      : channel_(std::move(channel)), id_(std::move(id)) {}
  WebView2Reply(WebView2Reply&&) noexcept = default;
  WebView2Reply& operator=(WebView2Reply&&) = delete;
  WebView2Reply(const WebView2Reply&) = delete;
  WebView2Reply& operator=(const WebView2Reply&) = delete;
  ~WebView2Reply();

  // Resolves the page's promise with `json_text`, which the bridge script parses.
  void resolve(const std::string& json_text) { answer(true, json_text); }
  // Rejects the page's promise with `text`.
  void reject(const std::string& text) { answer(false, text); }

 private:
  void answer(bool ok, const std::string& text);

  std::shared_ptr<WebView2Channel> channel_;
  Json id_;
};

}  // namespace corvell::desktop
