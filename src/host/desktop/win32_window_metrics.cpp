/*
 * Sizes, places and themes a window. outer_size() turns a logical client size into physical outer
 * pixels, the unit centre_on_monitor() expects, while apply_system_theme() reads the user's
 * setting afresh on each call.
 */
#include "host/desktop/win32_window_metrics.h"

#include <dwmapi.h>

#include <algorithm>

namespace corvell::desktop {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE (Windows 10 20H1 and later); not in mingw-w64's dwmapi.h.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

bool system_uses_dark_theme() {
  // Starts as light, and a missing or unreadable value also counts as light.
  DWORD light = 1;
  DWORD size = sizeof(light);
  const LSTATUS status = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return status == ERROR_SUCCESS && light == 0;
}

}  // namespace

SIZE outer_size(int width, int height, UINT dpi, DWORD style, DWORD ex_style) {
  // Scales from the 96 dpi baseline: at 144 dpi, 1240 x 800 becomes 1860 x 1200.
  RECT rect{0, 0, MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
            MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  // The frame grows outwards from the client area, so left and top can turn negative and the size
  // must be taken as differences.
  AdjustWindowRectExForDpi(&rect, style, FALSE, ex_style, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

void centre_on_monitor(HWND window, SIZE size) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  // The size is capped before centring, so the window never starts outside the work area. In one
  // 1920 wide, a width of 1240 leaves 340 on each side.
  const int width = std::min<int>(size.cx, area.right - area.left);
  const int height = std::min<int>(size.cy, area.bottom - area.top);
  SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void apply_system_theme(HWND window) {
  const BOOL dark = system_uses_dark_theme() ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &dark, sizeof(dark));
}

}  // namespace corvell::desktop
