#pragma once

#include <expected>
#include <functional>
#include <string>

#include "common/json.h"

namespace corvell {

// A command's answer: its JSON result or one error text.
using CommandResult = std::expected<Json, std::string>;

// Completes one command request exactly once. Moving hands the duty on; a responder dropped
// without an answer answers with an error, so a caller is never left waiting by a fault.
class Responder {
 public:
  using Completion = std::move_only_function<void(CommandResult)>;

  explicit Responder(Completion completion);
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void complete(CommandResult result);

  [[nodiscard]] bool pending() const { return static_cast<bool>(completion_); }

 private:
  Completion completion_;
};

}  // namespace corvell
