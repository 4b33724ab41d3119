/*
 * Lowers both core size limits to zero and clears the dumpable flag, ignoring a failure of either
 * call.
 */
#include <sys/prctl.h>
#include <sys/resource.h>

#include "platform/process_protection.h"

namespace corvell::platform {

void keep_memory_out_of_dumps() {
  const rlimit none{0, 0};
  (void)::setrlimit(RLIMIT_CORE, &none);
  (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace corvell::platform
