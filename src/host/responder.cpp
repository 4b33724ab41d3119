/*
 * Keeps the duty to answer in one move-only callable, which is empty once the answer is given or
 * the duty moved on.
 */
#include "host/responder.h"

#include <utility>

namespace corvell {

Responder::Responder(Completion completion) : completion_(std::move(completion)) {}

// A plain move leaves the source callable unspecified; the exchange empties it, so other's
// destructor cannot answer too.
Responder::Responder(Responder&& other) noexcept
    : completion_(std::exchange(other.completion_, nullptr)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (completion_) complete(std::unexpected(std::string("the command ended without an answer")));
    completion_ = std::exchange(other.completion_, nullptr);
  }
  return *this;
}

Responder::~Responder() {
  if (completion_) complete(std::unexpected(std::string("the command ended without an answer")));
}

void Responder::complete(CommandResult result) {
  if (!completion_) return;
  // Emptied before the call, so a completion that re-enters complete() finds nothing left to run.
  auto completion = std::exchange(completion_, nullptr);
  completion(std::move(result));
}

}  // namespace corvell
