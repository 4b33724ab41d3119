/*
 * Checks that chat_endpoint strips blanks and trailing slashes from a base address before it adds
 * the chat path.
 */
#include "ai/chat_endpoint.h"

#include <gtest/gtest.h>

namespace corvell {
namespace {

TEST(ChatEndpoint, AppendsThePathOnceAndDropsSpacesAndTrailingSlashes) {
  // The suffix is matched case-sensitively after the slashes are gone: "/v1/chat/completions//" is
  // kept once, while "/v1/Chat/Completions" gets the suffix added.
  const std::pair<std::string, std::string> cases[] = {
      {"https://api.example.com/v1", "https://api.example.com/v1/chat/completions"},
      {"https://api.example.com/v1/", "https://api.example.com/v1/chat/completions"},
      {" https://api.example.com/v1/// \t", "https://api.example.com/v1/chat/completions"},
      {"http://h/v1/chat/completions", "http://h/v1/chat/completions"},
      {"http://h/v1/chat/completions//", "http://h/v1/chat/completions"},
      {"http://h/v1/Chat/Completions", "http://h/v1/Chat/Completions/chat/completions"},
      {"", "/chat/completions"},
      {"///", "/chat/completions"},
  };
  for (const auto& [base, endpoint] : cases) EXPECT_EQ(chat_endpoint(base), endpoint) << base;
}

}  // namespace
}  // namespace corvell
