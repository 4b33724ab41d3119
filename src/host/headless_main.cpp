// corvell-headless: the command surface over standard input and output, for development, tests
// and scripts. Not part of the installed app.

#include <iostream>

#include "host/headless_runner.h"

int main() {
  std::ios::sync_with_stdio(false);
  return corvell::run_headless(std::cin, std::cout);
}
