// The start-up baseline of the desktop benchmark: the smallest WebKitGTK window that can show a
// line of text, set up like the app (ephemeral web context, software rendering, a 1240 x 800
// window, WebDriver automation behind --automation), with none of the app's own work: no back
// end, no embedded page, no bridge. The line it shows has the form the benchmark waits for.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>baseline</title></head>"
    "<body style=\"font-family: 'Noto Sans CJK SC', sans-serif\">1 / 1 个位置已选择</body></html>";

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "baseline");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

}  // namespace

int main(int argc, char** argv) {
  const bool automation = argc > 1 && std::strcmp(argv[1], "--automation") == 0;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("cannot open a display\n", stderr);
    return 1;
  }
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "settings", settings, "is-controlled-by-automation",
                                            automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1240, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  return 0;
}
