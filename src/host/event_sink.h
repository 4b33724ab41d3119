#pragma once

#include <string_view>

#include "common/json.h"

namespace corvell {

// Delivers named events to the page. Implementations are thread-safe and fire-and-forget: they
// never block on the page and swallow delivery failures.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) noexcept = 0;
};

}  // namespace corvell
