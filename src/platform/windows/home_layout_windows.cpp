/*
 * Answers every request for the home layout with the Windows one.
 */
#include "platform/home_layout.h"

namespace corvell::platform {

HomeLayout home_layout() { return HomeLayout::windows; }

}  // namespace corvell::platform
