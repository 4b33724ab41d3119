#pragma once

#include "host/desktop/shell.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace corvell::desktop {

// The native end of window.__CORVELL__: installs the bridge script at document start and answers
// its messages. "invoke" goes to the command handler (answered on the GTK thread whenever the
// responder completes, from whatever thread); "pick-directory" opens the folder chooser. Only
// the app's own page is answered. Must outlive the web view's use of `content`.
class WebKitBridge {
 public:
  WebKitBridge(WebKitUserContentManager* content, WebKitWebView* view, GtkWindow* window);
  WebKitBridge(const WebKitBridge&) = delete;
  WebKitBridge& operator=(const WebKitBridge&) = delete;
  ~WebKitBridge();

  void set_handler(CommandHandler handler) { handler_ = std::move(handler); }

 private:
  static int on_message(WebKitUserContentManager* content, void* message, void* reply, void* self);
  void dispatch(const std::string& text, class ScriptReply reply);

  WebKitUserContentManager* content_;
  WebKitWebView* view_;
  GtkWindow* window_;
  CommandHandler handler_;
  unsigned long signal_ = 0;
};

}  // namespace corvell::desktop
