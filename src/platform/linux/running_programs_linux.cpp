/*
 * Lists the names of the current user's processes by walking the numeric entries of /proc. Each
 * process gives up to two names, one from its comm file and one from the target of its exe link. A
 * process may exit between any two steps, so a failed read yields an empty name, which is dropped
 * without failing the list. Sorting and removing duplicates happen once, at the end.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>

#include "platform/running_programs.h"

namespace corvell::platform {
namespace {

std::string lowered(std::string_view text) {
  std::string result(text);
  // The inner cast matters because std::tolower is undefined for negative values, which a plain
  // char above 127 can have.
  for (auto& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// The kernel's name of the process (at most 15 bytes), without its line feed.
std::string process_name(int proc_fd, const std::string& pid) {
  const int fd = ::openat(proc_fd, (pid + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[64];
  const auto n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n <= 0) return {};
  std::string_view name(buffer, static_cast<std::size_t>(n));
  while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.remove_suffix(1);
  return std::string(name);
}

// The file name of the process's executable ("" when it cannot be read).
std::string executable_name(int proc_fd, const std::string& pid) {
  char buffer[4096];
  const auto n = ::readlinkat(proc_fd, (pid + "/exe").c_str(), buffer, sizeof buffer);
  // readlinkat cuts a long target without reporting it, so a result that fills the buffer counts
  // as unreadable; at most 4095 bytes are accepted.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
  std::string_view target(buffer, static_cast<std::size_t>(n));
  // The kernel adds these 10 characters when the executable was removed while running:
  // "/usr/bin/foo (deleted)" still gives "foo".
  if (target.ends_with(" (deleted)")) target.remove_suffix(10);
  const auto slash = target.rfind('/');
  return std::string(slash == std::string_view::npos ? target : target.substr(slash + 1));
}

}  // namespace

std::vector<std::string> running_program_names() {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return names;
  // This descriptor belongs to `proc` and is closed with it, so it must not be closed separately.
  const int proc_fd = ::dirfd(proc.get());
  const uid_t me = ::getuid();
  while (const dirent* entry = ::readdir(proc.get())) {
    const std::string pid = entry->d_name;
    if (pid.empty() ||
        !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    struct stat st {};
    if (::fstatat(proc_fd, pid.c_str(), &st, 0) != 0 || st.st_uid != me) continue;
    for (auto name : {process_name(proc_fd, pid), executable_name(proc_fd, pid)}) {
      if (!name.empty()) names.push_back(lowered(name));
    }
  }
  std::sort(names.begin(), names.end());
  // std::unique drops only neighbouring duplicates, so the sort has to come first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace corvell::platform
