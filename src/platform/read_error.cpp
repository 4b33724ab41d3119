/*
 * Words a failed read by its reason; only the system reason leaves the switch and uses the text of
 * the stored system error.
 */
#include <string>

#include "platform/file_system.h"

namespace corvell::platform {

std::string ReadError::text() const {
  switch (reason) {
    case Reason::not_regular:
      return "not a regular file (a folder, pipe, socket or device)";
    case Reason::too_large:
      return "larger than " + std::to_string(limit) + " bytes";
    case Reason::system:
      break;
  }
  return system.text();
}

}  // namespace corvell::platform
