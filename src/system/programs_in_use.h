#pragma once

// Caches and logs that a running program writes to are not moved while it runs: a browser, an
// editor, a chat app or an IDE keeps writing into the folder (or into the quarantined copy). The
// programs and the folders they own are one table per home layout (programs_in_use.cpp); what
// runs is read through the platform's process list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/home_layout.h"

namespace corvell {

// How a finding that a running program owns is marked, and why its move is refused.
inline constexpr std::string_view kInUseReason = "程序正在运行，关闭后再清理";

class ProgramsInUse {
 public:
  // The programs running now (one look at the process list).
  [[nodiscard]] static ProgramsInUse now(platform::HomeLayout layout = platform::home_layout());

  // From a given list of running programs (lower-cased names without ".exe").
  ProgramsInUse(std::vector<std::string> running, platform::HomeLayout layout);

  // The running program that owns a path given in comparison form, if any.
  [[nodiscard]] std::optional<std::string_view> owner_running(std::string_view comparison) const;

 private:
  std::vector<std::string> running_;
  platform::HomeLayout layout_;
};

}  // namespace corvell
