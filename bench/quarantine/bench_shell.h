#pragma once

// What the quarantine benches share: a shell command for the floors they time, a path quoted for
// it, and the seconds since a moment.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace corvell::bench {

using Clock = std::chrono::steady_clock;

// Runs a shell command; false when it fails.
inline bool shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

inline std::string quoted(const std::filesystem::path& path) {
  std::string text = "'";
  for (const char c : path.string()) {
    if (c == '\'') {
      text += "'\\''";
    } else {
      text += c;
    }
  }
  return text + "'";
}

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace corvell::bench
