// The bytes of a settings file, hand-edited or damaged: read and, when accepted, written again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvell;
  auto settings = read_settings(std::string_view(reinterpret_cast<const char*>(data), size));
  if (settings) (void)json::render_pretty(Json(*settings));
  return 0;
}
