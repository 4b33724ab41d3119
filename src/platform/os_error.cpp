/*
 * Formats a system error for display by appending its code to the message.
 */
#include "platform/os_error.h"

namespace corvell::platform {

std::string OsError::text() const {
  return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace corvell::platform
