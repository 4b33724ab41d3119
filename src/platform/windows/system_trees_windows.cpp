#include "platform/system_trees.h"

namespace corvell::platform {

// On Windows the protected folder names that apply on every platform cover the system's trees.
std::vector<ProtectedTree> protected_system_trees() {
  return {};
}

}  // namespace corvell::platform
