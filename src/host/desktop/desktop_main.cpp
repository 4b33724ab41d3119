// corvell: the desktop app. One window showing the embedded page; the back end answers its
// commands. The only switch is --automation (WebDriver tests).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <thread>

#include "host/desktop/app.h"
#include "host/runtime.h"
#include "platform/process_protection.h"

int main(int argc, char** argv) {
  corvell::platform::keep_memory_out_of_dumps();
  const auto cores = std::max(2U, std::thread::hardware_concurrency());
  // Never destroyed: the process ends with _Exit below, so that commands still running
  // when the window closes are abandoned with the process rather than waited for.
  corvell::Runtime runtime(cores, cores * 2);
  const int status = corvell::desktop::run_app(
      std::span<char* const>(argv, static_cast<std::size_t>(argc)).subspan(1), runtime);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
