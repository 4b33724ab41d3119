/*
 * Translates between the ICoreWebView2 interface and JSON messages on the relay. A driver event
 * enters at on_driver_event, is turned into an args object, goes through the registered handlers,
 * and what they decided is read back from the args and sent as a reply with the event's id. In the
 * other direction, methods such as Navigate check their argument, send one message and return
 * without waiting for the driver.
 */
#include "web_view.h"

#include "event_args.h"
#include "standin_text.h"
#include "web_resource.h"

namespace corvell::standin {
namespace {

// Names not listed here, an absent kind among them, count as the browser process having exited.
COREWEBVIEW2_PROCESS_FAILED_KIND failure_kind(const std::string& name) {
  if (name == "render-process-exited")
    return COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  if (name == "render-process-unresponsive") {
    return COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
  }
  if (name == "gpu-process-exited") return COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED;
  return COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
}

}  // namespace

WebView::WebView(std::shared_ptr<Relay> relay)
    : relay_(std::move(relay)), settings_(make_object<Settings>()) {}

// Events arriving after close are ignored, as are unknown names. The handlers called from here run
// synchronously within the dispatch.
void WebView::on_driver_event(const Json& event) {
  if (closed_) return;
  const auto name = event.value("event", std::string());
  if (name == "web-resource-requested") {
    on_web_resource_requested(event);
  } else if (name == "navigation-starting") {
    on_navigation_starting(event);
  } else if (name == "new-window-requested") {
    on_new_window_requested(event);
  } else if (name == "web-message-received") {
    on_web_message_received(event);
  } else if (name == "process-failed") {
    on_process_failed(failure_kind(event.value("kind", std::string())));
  } else if (name == "disconnected") {
    // The driver, and with it the browser, is gone.
    on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  }
}

void WebView::close() {
  if (closed_) return;
  // Set before sending, so a second close returns early and the driver is told once.
  closed_ = true;
  relay_->send(Json{{"call", "close"}});
}

void WebView::on_web_resource_requested(const Json& event) {
  HeaderList headers;
  for (const auto& pair : event.value("headers", Json::array())) {
    if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
      headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  auto request = make_object<WebResourceRequest>(event.value("uri", std::string()),
                                                 event.value("method", std::string("GET")),
                                                 std::move(headers));
  auto args = make_object<WebResourceRequestedArgs>(
      request, static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(event.value("context", 0)));
  web_resource_requested_.raise(static_cast<ICoreWebView2*>(this), args.Get());
  // The id is echoed so the driver can match the answer. The response stays null unless a handler
  // supplied one.
  Json reply{{"reply", event.value("id", Json())}, {"response", nullptr}};
  // The only responses are the environment's own (CreateWebResourceResponse).
  if (auto* response = static_cast<WebResourceResponse*>(args->response())) {
    reply["response"] = response->to_json();
  }
  relay_->send(reply);
}

void WebView::on_navigation_starting(const Json& event) {
  const auto uri = event.value("uri", std::string());
  auto args = make_object<NavigationStartingArgs>(uri, event.value("userInitiated", false),
                                                  event.value("redirected", false),
                                                  event.value("navigationId", UINT64{0}));
  // The decision is read straight after the handlers return, so a cancel has to be set by then.
  navigation_starting_.raise(static_cast<ICoreWebView2*>(this), args.Get());
  // Updated only after the handlers ran: get_Source called inside one still gives the previous
  // address, and a cancelled navigation leaves it unchanged.
  if (!args->cancelled()) source_ = uri;
  relay_->send(Json{{"reply", event.value("id", Json())}, {"cancel", args->cancelled()}});
}

void WebView::on_new_window_requested(const Json& event) {
  auto args = make_object<NewWindowRequestedArgs>(event.value("uri", std::string()),
                                                  event.value("userInitiated", false));
  new_window_requested_.raise(static_cast<ICoreWebView2*>(this), args.Get());
  // Handled is reported as the handlers left it; this view opens no window itself.
  relay_->send(Json{{"reply", event.value("id", Json())}, {"handled", args->handled()}});
}

void WebView::on_web_message_received(const Json& event) {
  // No reply is sent on either path, so dropping the message leaves nothing waiting.
  if (!settings_->web_messages_enabled()) return;
  // The payload is JSON text, not a parsed value, so a missing one becomes the four characters
  // null.
  auto args = make_object<WebMessageReceivedArgs>(event.value("source", std::string()),
                                                  event.value("json", std::string("null")));
  web_message_received_.raise(static_cast<ICoreWebView2*>(this), args.Get());
}

void WebView::on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  auto args = make_object<ProcessFailedArgs>(kind);
  process_failed_.raise(static_cast<ICoreWebView2*>(this), args.Get());
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
  if (settings == nullptr) return E_POINTER;
  return settings_.CopyTo(settings);
}

HRESULT WebView::get_Source(LPWSTR* uri) {
  return give_text(source_, uri);
}

HRESULT WebView::Navigate(LPCWSTR uri) {
  if (uri == nullptr) return E_INVALIDARG;
  // S_OK means the request was passed on. source_ changes later, when the navigation-starting
  // event comes back and is not cancelled.
  relay_->send(Json{{"call", "navigate"}, {"uri", narrow(uri)}});
  return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  if (script == nullptr) return E_INVALIDARG;
  // Ids are decimal strings counted per view: "1", "2" and so on.
  const std::string id = std::to_string(next_script_++);
  relay_->send(Json{{"call", "add-script"}, {"scriptId", id}, {"script", narrow(script)}});
  if (handler != nullptr) {
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> done(handler);
    // Posted, so the handler runs from the message loop after this method has returned. The ComPtr
    // keeps it alive until then. It reports success without an answer from the driver.
    relay_->post([done, id] { done->Invoke(S_OK, widen(id).c_str()); });
  }
  return S_OK;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
  if (json == nullptr) return E_INVALIDARG;
  const auto text = narrow(json);
  // Checks the syntax without throwing, so malformed text is refused here. The text then travels
  // as a string, with its formatting intact.
  if (!Json::accept(text)) return E_INVALIDARG;
  relay_->send(Json{{"call", "post-web-message"}, {"json", text}});
  return S_OK;
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR text) {
  if (text == nullptr) return E_INVALIDARG;
  // dump adds quotes and escapes, so the text say "hi" travels as the JSON string "say \"hi\"" and
  // the same driver call serves both post methods.
  relay_->send(Json{{"call", "post-web-message"}, {"json", Json(narrow(text)).dump()}});
  return S_OK;
}

HRESULT WebView::AddWebResourceRequestedFilter(const LPCWSTR uri,
                                               const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (uri == nullptr) return E_INVALIDARG;
  // The view keeps no filter list; matching is left to the driver, and each web-resource-requested
  // event that arrives is raised.
  relay_->send(
      Json{{"call", "add-filter"}, {"uri", narrow(uri)}, {"context", static_cast<int>(context)}});
  return S_OK;
}

HRESULT WebView::RemoveWebResourceRequestedFilter(const LPCWSTR uri,
                                                  const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (uri == nullptr) return E_INVALIDARG;
  relay_->send(Json{
      {"call", "remove-filter"}, {"uri", narrow(uri)}, {"context", static_cast<int>(context)}});
  return S_OK;
}

}  // namespace corvell::standin
