#pragma once

#include <string>
#include <vector>

namespace corvell::platform {

// The programs running now, each by the file name of its executable without a ".exe" ending,
// lower-cased (ASCII), once per name, sorted. On Linux only the current user's processes count
// (their executable's name and the kernel's name of the process); on Windows every process the
// system lists. Processes that cannot be read are left out; an unreadable list is empty.
[[nodiscard]] std::vector<std::string> running_program_names();

}  // namespace corvell::platform
