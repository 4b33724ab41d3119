#pragma once

#include <istream>
#include <ostream>

#include "host/request_limit.h"

namespace corvell {

// Speaks the command surface over a stream, one JSON object per line (see README: headless
// runner); a line longer than kMaxRequestBytes is answered with an error and skipped unkept.
// Returns the exit status once the input has ended and every command has answered.
int run_headless(std::istream& in, std::ostream& out);

}  // namespace corvell
