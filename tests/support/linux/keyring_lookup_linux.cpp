/*
 * Reads a stored secret back through the secret-tool command, so that a test sees what another
 * program would see.
 */
#include <stdio.h>
#include <sys/wait.h>

#include <array>

#include "support/test_keyring.h"

namespace corvell::testing {

std::optional<std::string> keyring_lookup(const std::string& schema, const std::string& user) {
  // Names come from the tests themselves and hold no shell characters.
  const std::string command = "secret-tool lookup xdg:schema '" + schema + "' user '" + user + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  std::array<char, 4096> buffer{};
  // Zero ends the loop, at the end of the output or on an error; bytes are appended by count, so
  // embedded nulls survive.
  while (const auto count = ::fread(buffer.data(), 1, buffer.size(), pipe)) {
    out.append(buffer.data(), count);
  }
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::string key_store_unreachable() {
  return "无法访问系统密钥环：";
}

}  // namespace corvell::testing
