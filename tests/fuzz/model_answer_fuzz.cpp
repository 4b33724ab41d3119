// The body of a model service's 2xx answer.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ai/model_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)corvell::read_model_answer(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
