#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process_protection.h"

namespace corvell {
namespace {

// In a child process, so that the test process keeps its own settings: after the call no core
// file may be written and the process cannot be dumped.
TEST(ProcessProtection, NoCoreDumpAfterTheCall) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::keep_memory_out_of_dumps();
    rlimit core{};
    const bool no_core =
        ::getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur == 0 && core.rlim_max == 0;
    const bool not_dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
    ::_exit((no_core ? 0 : 1) | (not_dumpable ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a core file may be written, 2: still dumpable";
}

}  // namespace
}  // namespace corvell
