#pragma once

#include <cstddef>
#include <istream>
#include <ostream>

namespace corvell {

// The longest request line read: far more than the page ever sends (a request naming every
// finding of a large scan is a few megabytes). A longer line is answered with an error and
// skipped without being kept.
inline constexpr std::size_t kMaxRequestBytes = 32U << 20;

// Speaks the command surface over a stream, one JSON object per line (see README: headless
// runner). Returns the exit status once the input has ended and every command has answered.
int run_headless(std::istream& in, std::ostream& out);

}  // namespace corvell
