/*
 * Creates the shell from the process arguments, joins its event sink and the runtime in one host
 * handle, and passes the page's commands to handle_command while the shell runs. A failure to
 * create the shell and a failure while running end alike: a prefixed message to the user and exit
 * status 1.
 */
#include "host/desktop/app.h"

#include <string>
#include <string_view>

#include "host/command_surface.h"
#include "host/desktop/shell.h"
#include "host/desktop/startup_failure.h"
#include "host/host_handle.h"

namespace corvell::desktop {
namespace {

constexpr std::string_view kRunFailed = "运行应用失败：";

}  // namespace

int run_app(std::span<char* const> arguments, Runtime& runtime) {
  ShellOptions options;
  for (const char* argument : arguments) {
    if (std::string_view(argument) == "--automation") options.automation = true;
  }

  auto shell = create_shell(options);
  if (!shell) {
    report_startup_failure(std::string(kRunFailed) + shell.error());
    return 1;
  }
  // The command callback holds this by reference, so it has to stay alive until run returns.
  const HostHandle host(runtime, (*shell)->event_sink());
  auto ran = (*shell)->run([&host](std::string_view name, const Json& args, Responder& responder) {
    if (!handle_command(name, args, host, responder)) {
      responder.complete(std::unexpected(unknown_command_text(name)));
    }
  });
  if (!ran) {
    report_startup_failure(std::string(kRunFailed) + ran.error());
    return 1;
  }
  return 0;
}

}  // namespace corvell::desktop
