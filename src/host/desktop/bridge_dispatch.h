#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "host/desktop/shell.h"
#include "host/request_limit.h"

namespace corvell::desktop {

// The JSON text of `value`, or an empty text when it cannot be written (invalid UTF-8).
[[nodiscard]] inline std::string render_reply(const Json& value) {
  try {
    return json::render_compact(value);
  } catch (const std::exception&) {
    return {};
  }
}

// Answers one message of window.__CORVELL__ (its JSON text), the same way in every web view; a
// message longer than kMaxRequestBytes is refused unparsed.
// `Reply` has resolve(json_text) and reject(text) and is used on the window's thread only;
// `pick(title, done)` opens the folder picker on that thread and later calls done(path or
// nullopt); `post(task)` runs a task on the window's thread from any thread. "invoke" goes to
// `handler`, whose responder may complete on any thread: its answer is carried back through
// `post`.
template <class Reply, class Pick, class Post>
void dispatch_bridge_message(const std::string& text, Reply reply, CommandHandler& handler,
                             Pick&& pick, Post post) {
  if (text.size() > kMaxRequestBytes) {
    reply.reject(request_too_long_text());
    return;
  }
  const auto message = json::parse_strict(text);
  if (!message || !message->is_object()) {
    reply.reject("bridge message is not a JSON object");
    return;
  }
  const auto kind = message->value("kind", std::string());
  if (kind == "pick-directory") {
    const auto title = message->value("title", std::string());
    pick(title, [reply = std::move(reply)](std::optional<std::string> chosen) mutable {
      reply.resolve(chosen ? render_reply(Json(*chosen)) : std::string("null"));
    });
    return;
  }
  if (kind != "invoke") {
    reply.reject("unknown bridge message `" + kind + "`");
    return;
  }
  const auto command = message->find("command");
  const auto args = message->find("args");
  if (command == message->end() || !command->is_string()) {
    reply.reject("bridge message has no command name");
    return;
  }
  const auto name = command->template get<std::string>();
  if (args == message->end() || !args->is_object()) {
    reply.reject("the arguments of command `" + name + "` must be a JSON object");
    return;
  }
  Responder responder([reply = std::move(reply), post](CommandResult result) mutable {
    post([reply = std::move(reply), result = std::move(result)]() mutable {
      if (!result) {
        reply.reject(result.error());
        return;
      }
      auto rendered = render_reply(*result);
      if (rendered.empty()) {
        reply.reject("the result of the command could not be written as JSON");
      } else {
        reply.resolve(rendered);
      }
    });
  });
  if (handler) {
    handler(name, *args, responder);
  } else {
    responder.complete(std::unexpected("the shell has no command handler"));
  }
}

}  // namespace corvell::desktop
