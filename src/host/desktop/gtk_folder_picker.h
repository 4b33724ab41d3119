#pragma once

#include <functional>
#include <optional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace corvell::desktop {

// Opens the platform's folder chooser (GtkFileChooserNative, select-folder mode) over `parent`
// and returns at once; `done` later receives the chosen folder's path, or nullopt when the user
// cancels. GTK thread only.
void pick_directory(GtkWindow* parent, const std::string& title,
                    std::move_only_function<void(std::optional<std::string>)> done);

}  // namespace corvell::desktop
