#pragma once

#include <string>
#include <string_view>

namespace corvell {

// The address to post to: the base address trimmed and without trailing slashes, followed by
// "/chat/completions" unless it already ends so.
[[nodiscard]] std::string chat_endpoint(std::string_view base_url);

}  // namespace corvell
