/*
 * Moves the task to the heap so that GLib can carry it as a plain pointer. run_task calls it once,
 * since G_SOURCE_REMOVE ends the source, and drop_task then frees it as the destroy notification.
 */
#include "host/desktop/main_thread.h"

#include <glib.h>

#include <memory>

namespace corvell::desktop {
namespace {

using Task = std::move_only_function<void()>;

gboolean run_task(gpointer data) {
  auto& task = *static_cast<Task*>(data);
  task();
  return G_SOURCE_REMOVE;
}

void drop_task(gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)).reset(); }

}  // namespace

void run_on_main_thread(std::move_only_function<void()> task) {
  auto owned = std::make_unique<Task>(std::move(task));
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, owned.release(), drop_task);
}

}  // namespace corvell::desktop
