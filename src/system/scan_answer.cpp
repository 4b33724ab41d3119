/*
 * Writes a scan report as compact JSON into one byte buffer and hands that buffer over as a
 * prerendered Json value. Findings are rendered and cleared one at a time, then the other members
 * follow in a fixed order, with braces, commas and keys spelled out by hand.
 */
#include "system/scan_answer.h"

#include <string>
#include <string_view>

#include "common/prerendered_json.h"

namespace corvell {
namespace {

class Text {
 public:
  // Room set aside up front is only address space until written, so a generous guess costs no
  // memory and spares the copies of a growing buffer.
  explicit Text(std::size_t expected) { bytes_.reserve(expected); }
  void put(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  // Writes its own leading comma, so another member must already precede it: "rootsScanned" with 2
  // gives ,"rootsScanned":2. The name is not escaped.
  void put_member(std::string_view name, std::uint64_t value) {
    put(",\"");
    put(name);
    put("\":");
    put(std::to_string(value));
  }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

Json scan_answer(ScanReport report) {
  Text text(4096 + report.artifacts.size() * 1024);
  text.put("{\"artifacts\":[");
  bool first = true;
  for (auto& artifact : report.artifacts) {
    if (!first) text.put(",");
    first = false;
    text.put(json::render_compact(Json(artifact)));
    artifact = ScanArtifact{};
  }
  report.artifacts = {};
  text.put("]");
  // A field added to the report or moved within its JSON needs the same change here, or the two
  // renderings differ.
  text.put_member("totalSizeBytes", report.totalSizeBytes);
  text.put_member("rootsScanned", report.rootsScanned);
  text.put_member("scannedEntries", report.scannedEntries);
  text.put_member("durationMs", report.durationMs);
  text.put(",\"warnings\":");
  text.put(json::render_compact(Json(report.warnings)));
  text.put_member("totalAllocatedBytes", report.totalAllocatedBytes);
  text.put(",\"failure\":");
  text.put(report.failure ? json::render_compact(Json(*report.failure)) : "null");
  text.put(",\"unfinishedRoots\":");
  text.put(json::render_compact(Json(report.unfinishedRoots)));
  text.put("}");
  return json::prerendered(text.take());
}

}  // namespace corvell
