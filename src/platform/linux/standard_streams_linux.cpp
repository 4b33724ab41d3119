#include "platform/standard_streams.h"

namespace corvell::platform {

// Standard streams carry bytes as they are on Linux.
void use_binary_standard_streams() {}

}  // namespace corvell::platform
