#pragma once

#include <glib-object.h>

#include <memory>
#include <string_view>

#include "host/event_sink.h"

typedef struct _WebKitWebView WebKitWebView;

namespace corvell::desktop {

// Delivers named events to the page in a WebKit web view. emit() may be called from any thread:
// the payload is rendered there, and delivery happens on the GTK thread through
// webkit_web_view_call_async_javascript_function with the name and the payload's JSON text as
// arguments. Always owned by a shared_ptr. Events for a view that is gone, or that fail to render, are dropped.
class WebKitEventSink final : public EventSink,
                              public std::enable_shared_from_this<WebKitEventSink> {
 public:
  explicit WebKitEventSink(WebKitWebView* view);
  WebKitEventSink(const WebKitEventSink&) = delete;
  WebKitEventSink& operator=(const WebKitEventSink&) = delete;
  ~WebKitEventSink() override;

  void emit(std::string_view event, const Json& payload) noexcept override;

 private:
  GWeakRef view_;
};

}  // namespace corvell::desktop
