#pragma once

#include <windows.h>

namespace corvell::desktop {

// The outer size of a window of `style` whose client area is `width` x `height` logical pixels
// at `dpi`.
[[nodiscard]] SIZE outer_size(int width, int height, UINT dpi, DWORD style, DWORD ex_style);

// Moves `window` to the centre of its monitor's work area with the given outer size (at most the
// work area's).
void centre_on_monitor(HWND window, SIZE size);

// Gives `window` a dark title bar when the system's apps use the dark theme, a light one
// otherwise (called again when the setting changes).
void apply_system_theme(HWND window);

}  // namespace corvell::desktop
