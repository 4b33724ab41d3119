// Reads and presses the controls of another program's window, for the installer's tests under
// Wine (tests/windows_app), which run on a virtual display:
//   corvell-window-probe <text> [<button>]
// waits (up to 60 s) for a visible top-level window that holds a control whose text contains
// <text>, prints each of its controls as one line "<class>|<checked 0/1/->|<text>" (line breaks
// of a text as "\n"), then presses the button whose text, without "&", is <button>. Exits 0 when
// it found the window (and the button), 1 otherwise.

#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring text_of(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring class_of(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring without_ampersands(std::wstring text) {
  std::erase(text, L'&');
  return text;
}

std::vector<HWND> controls_of(HWND window) {
  std::vector<HWND> controls;
  EnumChildWindows(
      window,
      [](HWND control, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(control);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  return controls;
}

struct Search {
  std::wstring text;
  HWND found = nullptr;
};

BOOL CALLBACK look_at(HWND window, LPARAM search_pointer) {
  auto& search = *reinterpret_cast<Search*>(search_pointer);
  if (!IsWindowVisible(window)) return TRUE;
  for (HWND control : controls_of(window)) {
    if (IsWindowVisible(control) && text_of(control).find(search.text) != std::wstring::npos) {
      search.found = window;
      return FALSE;
    }
  }
  return TRUE;
}

void print(const std::wstring& text) {
  std::string utf8(
      static_cast<std::size_t>(WideCharToMultiByte(
          CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr)),
      '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(),
                      static_cast<int>(utf8.size()), nullptr, nullptr);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

}  // namespace

int main() {
  // The arguments as the system has them (the narrow ones pass through the ANSI code page).
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 1;
  Search search{argv[1]};
  for (int tries = 0; tries < 240 && search.found == nullptr; ++tries) {
    EnumWindows(&look_at, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) Sleep(250);
  }
  if (search.found == nullptr) return 1;
  Sleep(500);  // the page finishes drawing and setting its controls
  HWND button = nullptr;
  const std::wstring wanted = argc > 2 ? std::wstring(argv[2]) : std::wstring();
  for (HWND control : controls_of(search.found)) {
    if (!IsWindowVisible(control)) continue;
    const std::wstring type = class_of(control);
    std::wstring text = text_of(control);
    std::wstring state = L"-";
    if (type == L"Button") {
      state = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? L"1" : L"0";
      if (!wanted.empty() && without_ampersands(text) == wanted) button = control;
    }
    std::wstring shown;
    for (wchar_t c : text) {
      if (c == L'\r') continue;
      shown += c == L'\n' ? std::wstring(L"\\n") : std::wstring(1, c);
    }
    print(type + L"|" + state + L"|" + shown + L"\n");
  }
  std::fflush(stdout);
  if (wanted.empty()) return 0;
  if (button == nullptr) return 1;
  PostMessageW(button, BM_CLICK, 0, 0);
  return 0;
}
