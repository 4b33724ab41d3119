#pragma once

namespace corvell::platform {

// Keeps the process's memory (which holds the API key while a model call runs) out of crash
// dumps: on Linux no core file is written and the process cannot be dumped or attached to by
// other processes of the user; on Windows error reports of a crash leave the heap out. Call
// first thing in main.
void keep_memory_out_of_dumps();

}  // namespace corvell::platform
