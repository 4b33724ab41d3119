#pragma once

#include <functional>

namespace corvell::desktop {

// Runs `task` on the thread that owns GLib's default main context (the GTK thread): at once when
// called there, otherwise as soon as that thread's loop gets to it. Safe to call from any thread.
void run_on_main_thread(std::move_only_function<void()> task);

}  // namespace corvell::desktop
