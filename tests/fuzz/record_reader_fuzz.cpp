// The bytes of a quarantine record (manifest.json), hand-edited or damaged: read, decoded and, when
// accepted, written again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json.h"
#include "quarantine/quarantine_entry.h"
#include "quarantine/quarantine_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvell;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = json::parse_strict(text);
  if (!parsed) return 0;
  auto entry = json::decode<QuarantineEntry>(*parsed);
  if (entry) (void)render_entry(*entry);
  return 0;
}
