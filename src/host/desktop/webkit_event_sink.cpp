/*
 * Delivers native events to the page by calling a fixed script body with the event's name and JSON
 * text as arguments. Rendering happens on the emitting thread; a queued task then looks up the
 * view on the GTK thread and makes the call. The view is held weakly, so a pending event does not
 * keep it alive.
 */
#include "host/desktop/webkit_event_sink.h"

#include <webkit2/webkit2.h>

#include <string>

#include "host/desktop/bridge_script.h"
#include "host/desktop/gobject_ref.h"
#include "host/desktop/main_thread.h"

namespace corvell::desktop {

WebKitEventSink::WebKitEventSink(WebKitWebView* view) { g_weak_ref_init(&view_, view); }

WebKitEventSink::~WebKitEventSink() { g_weak_ref_clear(&view_); }

void WebKitEventSink::emit(std::string_view event, const Json& payload) noexcept {
  try {
    auto name = std::string(event);
    auto text = json::render_compact(payload);
    // The captured shared pointer keeps the weak reference's storage valid until the task has run.
    run_on_main_thread([self = shared_from_this(), name = std::move(name), text = std::move(text)] {
      // g_weak_ref_get returns a new strong reference or null; adopting it holds the view through
      // the call and releases it afterwards.
      const auto view =
          GObjectRef<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&self->view_)));
      if (!view) return;
      GVariantBuilder arguments;
      // The dictionary's keys become variables in the script body, so quotes in a payload stay
      // data and cannot alter the script.
      g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_string(name.c_str()));
      g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(text.c_str()));
      const std::string body(kDeliverEventBody);
      webkit_web_view_call_async_javascript_function(view.get(), body.c_str(), -1,
                                                     g_variant_builder_end(&arguments), nullptr,
                                                     nullptr, nullptr, nullptr, nullptr);
    });
  } catch (...) {
    // Events are fire-and-forget.
  }
}

}  // namespace corvell::desktop
