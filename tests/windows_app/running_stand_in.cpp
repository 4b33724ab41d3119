// Stands in for a running corvell.exe in the installer's tests (tests/windows_app): holds the
// program's mutex and, where there is a display, shows a window of the program's class, until
// that window is closed (as the installer closes the program) or the process is ended. Prints
// "ready" once it holds the mutex and has its window (or knows there is no display).

#include <windows.h>

#include <cstdio>

#include "host/desktop/win32_running_marker.h"

namespace {

constexpr wchar_t kWindowClass[] = L"com.corvell.desktop.main";

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main() {
  const corvell::desktop::RunningMarker marker;
  WNDCLASSEXW type{};
  type.cbSize = sizeof(type);
  type.lpfnWndProc = &window_procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = kWindowClass;
  if (RegisterClassExW(&type) == 0) return 1;
  const HWND window = CreateWindowExW(0, kWindowClass, L"stand-in", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                      100, nullptr, nullptr, type.hInstance, nullptr);
  std::puts("ready");
  std::fflush(stdout);
  if (window == nullptr) {  // no display (Wine without X): only the mutex is held
    Sleep(INFINITE);
    return 0;
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
