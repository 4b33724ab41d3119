#include <windows.h>

#include "platform/process_protection.h"

// From werapi.h, which mingw-w64's headers cannot compile on their own: kernel32 exports the
// call, and the flag leaves the heap out of the process's error reports.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);

namespace corvell::platform {
namespace {
constexpr DWORD kFaultReportingNoHeap = 1;  // WER_FAULT_REPORTING_FLAG_NOHEAP
}  // namespace

void keep_memory_out_of_dumps() {
  (void)::WerSetFlags(kFaultReportingNoHeap);
}

}  // namespace corvell::platform
