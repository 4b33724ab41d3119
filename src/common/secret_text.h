#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace corvell {

// A secret held in memory: the bytes are overwritten with zeros before the memory is released,
// and moving hands the buffer on without leaving a copy behind. Always followed by a zero byte,
// so `c_str()` can be passed to C interfaces.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) : SecretText({}, text) {}
  // `prefix` followed by `text`, built in one buffer (e.g. a header name and the secret).
  SecretText(std::string_view prefix, std::string_view text);
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText();

  [[nodiscard]] std::string_view view() const;
  [[nodiscard]] const char* c_str() const;
  [[nodiscard]] bool empty() const { return view().empty(); }

 private:
  void wipe() noexcept;

  std::vector<char> bytes_;  // the text and a terminating zero; empty when default-constructed
};

}  // namespace corvell
