#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "host/host_handle.h"
#include "host/responder.h"

namespace corvell {

// The command handler the bridge calls for every request of the page. For a name in the command
// table it takes over the responder (moving from it) and returns true; inline commands have
// answered when it returns, unit commands answer later from the runtime. For any other name it
// returns false and leaves the responder to the bridge.
bool handle_command(std::string_view name, const Json& args, const HostHandle& host,
                    Responder& responder);

// The bridge's own texts.
[[nodiscard]] std::string unknown_command_text(std::string_view name);
[[nodiscard]] std::string argument_error_text(std::string_view command, std::string_view problem);

}  // namespace corvell
