/*
 * Holds the product name, application identifier and version as compile-time string constants.
 */
#pragma once

#include <string_view>

namespace corvell {

inline constexpr std::string_view kProductName = "岚舟 Corvell";
inline constexpr std::string_view kAppIdentifier = "com.corvell.desktop";
inline constexpr std::string_view kAppVersion = "0.1.0";

}  // namespace corvell
