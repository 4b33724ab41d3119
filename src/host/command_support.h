#pragma once

// Building blocks of the command table: decoding the argument record, turning results into
// answers, and running the file-system work of unit commands on the blocking pool.

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/json.h"
#include "host/command_surface.h"
#include "host/host_handle.h"
#include "host/responder.h"

namespace corvell::commands {

// Decodes the member "request" of the page's argument object into the command's record.
template <class Record>
std::expected<Record, std::string> decode_request(const Json& args, std::string_view command) {
  if (!args.is_object()) {
    return std::unexpected(argument_error_text(command, json::type_mismatch("an object", args)));
  }
  const auto member = args.find("request");
  if (member == args.end()) {
    return std::unexpected(argument_error_text(command, "missing field `request`"));
  }
  auto record = json::decode<Record>(*member);
  if (!record) return std::unexpected(argument_error_text(command, record.error()));
  return record;
}

// An operation's result as the command's answer; records convert through their to_json.
template <class T>
CommandResult to_answer(std::expected<T, std::string> result) {
  if constexpr (std::is_same_v<T, Json>) {
    return result;
  } else {
    if (!result) return std::unexpected(std::move(result.error()));
    try {
      return Json(std::move(*result));
    } catch (const std::exception& error) {
      return std::unexpected(std::string(error.what()));
    }
  }
}

// Answers with a finished task's outcome: the operation's own result, or `failure_text`
// followed by the description of the task failure.
template <class Outcome>
void answer_outcome(Responder& responder, const std::string& failure_text, Outcome outcome) {
  if (!outcome) {
    responder.complete(std::unexpected(failure_text + outcome.error().description));
    return;
  }
  responder.complete(to_answer(std::move(*outcome)));
}

// Runs `work` (returning std::expected<Record, std::string>) on the blocking pool and answers
// with its result; a task failure answers with `failure_text` followed by its description.
template <class Work>
void answer_from_blocking(const HostHandle& host, Responder responder,
                          std::string_view failure_text, Work work) {
  host.runtime().run_blocking(
      std::move(work),
      [responder = std::move(responder), failure = std::string(failure_text)](
          auto outcome) mutable { answer_outcome(responder, failure, std::move(outcome)); });
}

// As answer_from_blocking, for work that waits on a service outside the machine: it runs on the
// waiting pool, so a service that never answers holds neither a worker nor a blocking thread.
template <class Work>
void answer_from_waiting(const HostHandle& host, Responder responder, std::string_view failure_text,
                         Work work) {
  host.runtime().run_waiting(
      std::move(work),
      [responder = std::move(responder), failure = std::string(failure_text)](
          auto outcome) mutable { answer_outcome(responder, failure, std::move(outcome)); });
}

// A unit command whose whole work runs on the blocking pool: starts a unit that decodes the
// request and then runs `operation(host, request)` through the blocking pool.
template <class Request, class Operation>
void spawn_blocking_command(std::string_view command, std::string_view failure_text,
                            const Json& args, const HostHandle& host, Responder& responder,
                            Operation operation) {
  spawn_command(host, [command = std::string(command), failure = std::string(failure_text), args,
                       host, responder = std::move(responder), operation]() mutable {
    auto request = decode_request<Request>(args, command);
    if (!request) {
      responder.complete(std::unexpected(request.error()));
      return;
    }
    answer_from_blocking(
        host, std::move(responder), failure,
        [host, request = std::move(*request), operation] { return operation(host, request); });
  });
}

}  // namespace corvell::commands
