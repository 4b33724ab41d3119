// The bytes of a quarantine record (manifest.json), hand-edited or damaged: read, decoded and, when
// accepted, written again. The record reader answers every text as the parse into a JSON value
// and the entry's decoder do.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json.h"
#include "quarantine/entry_reader.h"
#include "quarantine/quarantine_entry.h"
#include "quarantine/quarantine_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvell;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = read_entry_text(text);
  auto parsed = json::parse_strict(text);
  if (!parsed) {
    if (read != std::unexpected(parsed.error())) std::abort();
    return 0;
  }
  auto entry = json::decode<QuarantineEntry>(*parsed);
  if (read != entry) std::abort();
  if (entry) (void)render_entry(*entry);
  return 0;
}
