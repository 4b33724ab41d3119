/*
 * Connects page script to the native command handler through WebKitGTK's script messages with
 * replies. The constructor injects the bridge script and registers the handler name; a message
 * then reaches the static callback, which checks the view's address, extracts the text and hands
 * it to the shared dispatcher together with its reply. The dispatcher receives two callables from
 * here, one opening the folder chooser and one moving work to the GTK thread. Destruction
 * disconnects the signal before the handler name is unregistered.
 */
#include "host/desktop/webkit_bridge.h"

#include <webkit2/webkit2.h>

#include <string>

#include "host/desktop/app_origin.h"
#include "host/desktop/bridge_dispatch.h"
#include "host/desktop/bridge_script.h"
#include "host/desktop/gtk_folder_picker.h"
#include "host/desktop/main_thread.h"
#include "host/desktop/script_reply.h"

namespace corvell::desktop {
namespace {

bool from_own_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && is_app_address(uri);
}

}  // namespace

WebKitBridge::WebKitBridge(WebKitUserContentManager* content, WebKitWebView* view,
                           GtkWindow* window)
    : content_(content), view_(view), window_(window) {
  const std::string source = bridge_script(kWebKitTransport);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  // The manager holds its own reference, so the local one is dropped.
  webkit_user_script_unref(script);

  const std::string name(kBridgeHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, name.c_str(),
                                                                         nullptr);
  // The detail after "::" limits the callback to this handler's messages. `this` is passed as a
  // raw pointer, which is why the destructor has to disconnect.
  signal_ = g_signal_connect(content_, ("script-message-with-reply-received::" + name).c_str(),
                             G_CALLBACK(&WebKitBridge::on_message), this);
}

WebKitBridge::~WebKitBridge() {
  g_signal_handler_disconnect(content_, signal_);
  const std::string name(kBridgeHandlerName);
  webkit_user_content_manager_unregister_script_message_handler(content_, name.c_str());
}

int WebKitBridge::on_message(WebKitUserContentManager*, void* message, void* reply, void* self) {
  auto* value = static_cast<JSCValue*>(message);
  auto* bridge = static_cast<WebKitBridge*>(self);
  // The reply is wrapped before the checks, so the refusal below and the dispatcher answer through
  // the same object. Returning TRUE tells WebKit that the reply is taken care of, even if the
  // answer comes later.
  ScriptReply answer(static_cast<WebKitScriptMessageReply*>(reply), jsc_value_get_context(value));
  if (!from_own_page(bridge->view_)) {
    answer.reject("the bridge answers only the app's own page");
    return TRUE;
  }
  std::string text;
  // A value that is not a string leaves the text empty and still goes to the dispatcher along with
  // its reply.
  if (jsc_value_is_string(value)) {
    gchar* raw = jsc_value_to_string(value);
    text = raw;
    g_free(raw);
  }
  bridge->dispatch(text, std::move(answer));
  return TRUE;
}

void WebKitBridge::dispatch(const std::string& text, ScriptReply reply) {
  dispatch_bridge_message(
      text, std::move(reply), handler_,
      [this](const std::string& title, auto done) {
        pick_directory(window_, title, std::move(done));
      },
      [](auto task) { run_on_main_thread(std::move(task)); });
}

}  // namespace corvell::desktop
