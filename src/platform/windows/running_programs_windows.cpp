/*
 * Takes one process snapshot and reduces each executable name in it to a lower-case UTF-8 name
 * without its .exe ending, sorted and without duplicates; a failed snapshot gives an empty list.
 */
#include <windows.h>
// clang-format off
#include <tlhelp32.h>
// clang-format on

#include <algorithm>
#include <string>

#include "platform/running_programs.h"
#include "platform/windows/wide_text.h"

namespace corvell::platform {

std::vector<std::string> running_program_names() {
  std::vector<std::string> names;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return names;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry)) {
    std::string name = utf8_from_wide(entry.szExeFile);
    for (auto& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Comes after the lower-casing, so "Code.EXE" also ends up as "code".
    if (name.ends_with(".exe")) name.resize(name.size() - 4);
    if (!name.empty()) names.push_back(std::move(name));
  }
  ::CloseHandle(snapshot);
  std::sort(names.begin(), names.end());
  // unique drops only neighbouring duplicates, so it relies on the sort.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace corvell::platform
