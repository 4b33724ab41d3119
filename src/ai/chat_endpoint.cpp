/*
 * Builds the chat-completions address from a configured base address.
 */
#include "ai/chat_endpoint.h"

#include "common/unicode.h"

namespace corvell {

std::string chat_endpoint(std::string_view base_url) {
  constexpr std::string_view kPath = "/chat/completions";
  auto base = trim_whitespace(base_url);
  // For "a/v1//" kept is 3, leaving "a/v1"; with nothing but slashes it is npos and base becomes
  // empty.
  const auto kept = base.find_last_not_of('/');
  base = base.substr(0, kept == std::string_view::npos ? 0 : kept + 1);
  if (base.ends_with(kPath)) return std::string(base);
  return std::string(base) + std::string(kPath);
}

}  // namespace corvell
