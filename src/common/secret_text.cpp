/*
 * Keeps a secret in one buffer that is zeroed before it is let go. Construction sizes the buffer
 * once, moves hand it over and leave the source empty, and both destruction and move assignment
 * wipe what was held.
 */
#include "common/secret_text.h"

#include <utility>

namespace corvell {

SecretText::SecretText(std::string_view prefix, std::string_view text) {
  // Reserving the full size first keeps the inserts below from reallocating, which would free a
  // block not yet wiped.
  bytes_.reserve(prefix.size() + text.size() + 1);
  bytes_.insert(bytes_.end(), prefix.begin(), prefix.end());
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  bytes_.push_back('\0');
}

SecretText::SecretText(SecretText&& other) noexcept : bytes_(std::exchange(other.bytes_, {})) {}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    wipe();
    bytes_ = std::exchange(other.bytes_, {});
  }
  return *this;
}

SecretText::~SecretText() {
  wipe();
}

std::string_view SecretText::view() const {
  return bytes_.empty() ? std::string_view() : std::string_view(bytes_.data(), bytes_.size() - 1);
}

const char* SecretText::c_str() const {
  return bytes_.empty() ? "" : bytes_.data();
}

void SecretText::wipe() noexcept {
  // Volatile writes, so the compiler cannot drop them as stores to memory about to be freed.
  volatile char* bytes = bytes_.data();
  for (std::size_t i = 0; i < bytes_.size(); ++i) bytes[i] = '\0';
  bytes_.clear();
}

}  // namespace corvell
