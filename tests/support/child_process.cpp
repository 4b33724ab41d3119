/*
 * Cuts text at each line feed; a final line feed adds no empty line, so "a\n\nb\n" gives "a", ""
 * and "b".
 */
#include "support/child_process.h"

namespace corvell::testing {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace corvell::testing
