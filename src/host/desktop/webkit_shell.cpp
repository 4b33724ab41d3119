// The WebKitGTK implementation of the shell: a GTK 3 window holding one WebKit web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "host/app_identity.h"
#include "host/desktop/font_substitution.h"
#include "host/desktop/gobject_ref.h"
#include "host/desktop/shell.h"
#include "host/desktop/webkit_asset_scheme.h"
#include "host/desktop/webkit_bridge.h"
#include "host/desktop/webkit_event_sink.h"
#include "host/desktop/window_config.h"

namespace corvell::desktop {
namespace {

// GLib stores handlers as an untyped GCallback and later calls them with the signal's real
// signature. The cast hides mismatches from the compiler, so a handler's parameters must match its
// signal exactly.
template <class Function>
GCallback callback(Function* function) {
  return reinterpret_cast<GCallback>(function);
}

// Builds the view, window, bridge and event sink in the constructor, then loads the page and
// blocks in run() until the window goes away. Signal handlers receive the shell as a raw pointer.
// The window can end in two ways, through close_window() or through GTK's own destroy signal, and
// both clear window_ and view_.
class WebKitShell final : public Shell {
 public:
  explicit WebKitShell(const ShellOptions& options);
  WebKitShell(const WebKitShell&) = delete;
  WebKitShell& operator=(const WebKitShell&) = delete;
  ~WebKitShell() override;

  [[nodiscard]] std::shared_ptr<EventSink> event_sink() const override { return events_; }
  [[nodiscard]] std::expected<void, std::string> run(CommandHandler handler) override;

 private:
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);

  void close_window();

  GObjectRef<WebKitWebContext> context_;
  GObjectRef<WebKitUserContentManager> content_;
  GtkWidget* window_ = nullptr;    // owned by GTK's list of toplevels until destroyed
  WebKitWebView* view_ = nullptr;  // owned by the window
  std::unique_ptr<WebKitBridge> bridge_;
  std::shared_ptr<WebKitEventSink> events_;
  // Set when the web process ends unexpectedly; run() returns it as its error once the loop has
  // stopped.
  std::optional<std::string> failure_;
  // True just around gtk_main(), so that closing the window outside the loop, as the destructor
  // may do, does not call gtk_main_quit().
  bool running_ = false;
};

// An ephemeral context keeps website data in memory instead of writing it to disk. The scheme is
// registered on it before the view is created, so the first load can already use it.
WebKitShell::WebKitShell(const ShellOptions& options)
    : context_(GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral())),
      content_(GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())) {
  register_asset_scheme(context_.get());
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", callback(&on_automation_started), this);
  }

  // The page is a plain two-dimensional interface: drawn in software, its first frame comes about
  // 100 ms sooner than through the GPU path.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  // The view starts floating; the window takes it over when it is added.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                       "user-content-manager", content_.get(), "settings", settings,
                                       "is-controlled-by-automation",
                                       options.automation ? TRUE : FALSE, nullptr));
  // The view holds its own reference to the settings.
  g_object_unref(settings);

  const std::string title(kProductName);
  const std::string label(kWindowLabel);
  const std::string icon(kAppIdentifier);
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, label.c_str());
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  gtk_window_set_icon_name(GTK_WINDOW(window_), icon.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), kWindowWidth, kWindowHeight);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
  // The minimum is requested on the view; the window cannot shrink below what its child asks for.
  gtk_widget_set_size_request(GTK_WIDGET(view_), kWindowMinWidth, kWindowMinHeight);
  // Adding the view sinks its floating reference, which makes the window its owner. From here
  // view_ is valid just as long as the window is.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  const std::string fonts(kLinuxInterfaceFonts);
  WebKitUserStyleSheet* sheet =
      webkit_user_style_sheet_new(fonts.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content_.get(), sheet);
  webkit_user_style_sheet_unref(sheet);

  // The bridge must exist before the first load, because its script is injected at document start.
  // run() does that loading, after the constructor has finished.
  bridge_ = std::make_unique<WebKitBridge>(content_.get(), view_, GTK_WINDOW(window_));
  events_ = std::make_shared<WebKitEventSink>(view_);

  g_signal_connect(window_, "destroy", callback(&on_destroy), this);
  g_signal_connect(view_, "close", callback(&on_view_close), this);
  g_signal_connect(view_, "web-process-terminated", callback(&on_web_process_terminated), this);
}

// The order matters: closing the window ends the view's use of the content manager, then the
// bridge unregisters from the manager while content_ still holds it. The last line drops the
// automation handler, which would otherwise keep a pointer to this shell in the context. If the
// user already closed the window, the first call returns at once.
WebKitShell::~WebKitShell() {
  close_window();
  bridge_.reset();
  if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
}

std::expected<void, std::string> WebKitShell::run(CommandHandler handler) {
  // Installed before the page loads, so that the page's first command finds a handler.
  bridge_->set_handler(std::move(handler));
  const std::string start(kStartPage);
  webkit_web_view_load_uri(view_, start.c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
  running_ = true;
  // Blocks until close_window() or on_destroy() quits the loop. By then window_ and view_ are
  // null, so the shell cannot be run a second time.
  gtk_main();
  running_ = false;
  if (failure_) return std::unexpected(*failure_);
  return {};
}

// Closes the window from our side and does nothing when it is already gone. The handlers are
// disconnected first, so destroying the widget does not re-enter on_destroy() and quit the loop
// twice.
void WebKitShell::close_window() {
  if (window_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  // window_ is cleared before the destroy call runs. The view goes with the window, so its pointer
  // is cleared next.
  gtk_widget_destroy(std::exchange(window_, nullptr));
  view_ = nullptr;
  if (running_) gtk_main_quit();
}

// Does the bookkeeping of close_window() without destroying the widget, since GTK is already doing
// that.
void WebKitShell::on_destroy(GtkWidget*, gpointer self) {
  auto* shell = static_cast<WebKitShell*>(self);
  // GTK is destroying the window itself (the user closed it): forget it and end the loop.
  g_signal_handlers_disconnect_by_data(shell->view_, shell);
  shell->window_ = nullptr;
  shell->view_ = nullptr;
  if (shell->running_) gtk_main_quit();
}

// WebKit emits "close" when the page calls window.close().
void WebKitShell::on_view_close(WebKitWebView*, gpointer self) {
  static_cast<WebKitShell*>(self)->close_window();
}

// Records the reason before closing, because closing quits the loop and run() then reads failure_.
void WebKitShell::on_web_process_terminated(WebKitWebView*,
                                            WebKitWebProcessTerminationReason reason,
                                            gpointer self) {
  auto* shell = static_cast<WebKitShell*>(self);
  // Without this return, an ordinary teardown would be reported as a failure.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the view is being torn down
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      shell->failure_ = "the web view's process crashed";
      break;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      shell->failure_ = "the web view's process exceeded its memory limit";
      break;
    default:
      shell->failure_ = "the web view's process ended";
      break;
  }
  shell->close_window();
}

// Runs when a WebDriver client opens a session: names the application and its version, then
// connects the signal by which the session asks for a view to drive.
void WebKitShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                        gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  const std::string name(kProductName);
  webkit_application_info_set_name(info, name.c_str());
  webkit_application_info_set_version(info, CORVELL_VERSION_MAJOR, CORVELL_VERSION_MINOR,
                                      CORVELL_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", callback(&on_create_web_view), self);
}

// Hands over the existing view instead of making a new one, so the driver controls the app's own
// window. WebKit expects this view to have been created as controlled by automation, which the
// constructor does under the same option.
WebKitWebView* WebKitShell::on_create_web_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<WebKitShell*>(self)->view_;
}

}  // namespace

// The names are set before GTK starts and before the window exists, so the window carries the
// identifier as its class from the beginning.
std::expected<std::unique_ptr<Shell>, std::string> create_shell(const ShellOptions& options) {
  const std::string identifier(kAppIdentifier);
  const std::string product(kProductName);
  g_set_prgname(identifier.c_str());
  g_set_application_name(product.c_str());
  gdk_set_program_class(identifier.c_str());
  // Unlike gtk_init(), which ends the process when no display opens, this returns FALSE and lets
  // the caller report the error.
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(
        std::string("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set and reachable?)"));
  }
  std::unique_ptr<Shell> shell = std::make_unique<WebKitShell>(options);
  return shell;
}

}  // namespace corvell::desktop
