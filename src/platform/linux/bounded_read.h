#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace corvell::platform {

// Reads the regular file `name` of the folder `dir_fd` (AT_FDCWD for a path), of at most
// `max_bytes`. With `follow_links` false a link at `name` fails with ELOOP. What is not a regular
// file is refused from its metadata before it is opened, and the open never waits (a pipe that
// appeared meanwhile is refused too).
ReadResult<std::string> read_regular_file_at(int dir_fd, const char* name, std::uint64_t max_bytes,
                                             bool follow_links);

}  // namespace corvell::platform
