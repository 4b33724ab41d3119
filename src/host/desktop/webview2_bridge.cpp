/*
 * Handles one web message: checks the sender's address, parses the envelope, builds a reply from
 * its id and passes the inner text to the shared dispatcher. Until an id is known there is nothing
 * to address an answer to, so those failures return silently; later ones reject the request.
 * Folder dialogs and finished commands go back through the UI thread's queue.
 */
#include "host/desktop/webview2_bridge.h"

#include <string>

#include "host/desktop/app_origin.h"
#include "host/desktop/bridge_dispatch.h"
#include "host/desktop/win32_folder_picker.h"
#include "host/desktop/win32_text.h"

namespace corvell::desktop {

HRESULT WebView2Bridge::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  wchar_t* raw_source = nullptr;
  if (FAILED(args->get_Source(&raw_source)) || raw_source == nullptr) return S_OK;
  const bool own_page = is_app_address(to_utf8(raw_source));
  // The string is the caller's to free, and it is released before the early return below.
  CoTaskMemFree(raw_source);
  if (!own_page) return S_OK;

  wchar_t* raw_json = nullptr;
  if (FAILED(args->get_WebMessageAsJson(&raw_json)) || raw_json == nullptr) return S_OK;
  const auto envelope = json::parse_strict(to_utf8(raw_json));
  CoTaskMemFree(raw_json);
  if (!envelope || !envelope->is_object() || !envelope->contains("id")) return S_OK;
  WebView2Reply reply(channel_, (*envelope)["id"]);
  // For example, {"id": 7, "message": 5} is rejected under id 7, while {"message": "x"} gets no
  // answer.
  const auto message = envelope->find("message");
  if (message == envelope->end() || !message->is_string()) {
    reply.reject("bridge message is not a JSON object");
    return S_OK;
  }
  dispatch_bridge_message(
      message->get<std::string>(), std::move(reply), handler_,
      [this](const std::string& title, auto done) {
        // Opened from the window's loop, not inside the view's event.
        ui_->post([window = window_, title, done = std::move(done)]() mutable {
          done(pick_folder(window, title));
        });
      },
      [ui = ui_](auto task) { ui->post(std::move(task)); });
  return S_OK;
}

}  // namespace corvell::desktop
