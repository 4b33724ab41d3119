#pragma once

namespace corvell::platform {

// Makes standard input and output carry bytes as they are: no line-end translation on the way
// out and no end of input at a Ctrl-Z byte on the way in (Windows' text mode), so a program
// speaking a line protocol writes and reads the same bytes on every platform. Call before the
// first read or write.
void use_binary_standard_streams();

}  // namespace corvell::platform
