/*
 * Shows a native folder chooser without blocking and reports the outcome through a callback kept
 * on the heap. The "response" signal connection owns that callback and frees it through drop_done,
 * while on_response releases the chooser itself. The chooser therefore lives from pick_directory
 * until its response.
 */
#include "host/desktop/gtk_folder_picker.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace corvell::desktop {
namespace {

using Done = std::move_only_function<void(std::optional<std::string>)>;

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto& done = *static_cast<Done*>(data);
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)); path != nullptr) {
      chosen = path;
      g_free(path);
    }
  }
  // The stored callback is emptied before it is called, so a second response could not call it
  // again. This comes before the unref, since losing the chooser disconnects the signal and frees
  // what done refers to.
  if (done) std::exchange(done, nullptr)(std::move(chosen));
  g_object_unref(dialog);  // the reference taken when the chooser was made
}

void drop_done(gpointer data, GClosure*) { std::unique_ptr<Done>(static_cast<Done*>(data)).reset(); }

}  // namespace

void pick_directory(GtkWindow* parent, const std::string& title, Done done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto owned = std::make_unique<Done>(std::move(done));
  g_signal_connect_data(chooser, "response", G_CALLBACK(on_response), owned.release(), drop_done,
                        GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace corvell::desktop
