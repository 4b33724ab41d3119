// One request line as the headless runner and the page's bridge receive it: the JSON text, its
// members, and the argument record of every command that takes one.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ai/ai_review_records.h"
#include "ai/model_client.h"
#include "common/json.h"
#include "host/command_support.h"
#include "quarantine/operation_report.h"
#include "quarantine/quarantine_items.h"
#include "settings/save_settings_request.h"
#include "system/scan_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvell;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto request = json::parse_strict(text);
  if (!request || !request->is_object()) return 0;
  const Json id = request->contains("id") ? (*request)["id"] : Json(nullptr);
  (void)json::render_compact(id);
  const auto args = request->find("args");
  if (args == request->end()) return 0;
  (void)commands::decode_request<ScanRequest>(*args, "scan_artifacts");
  (void)commands::decode_request<QuarantineRequest>(*args, "quarantine_items");
  (void)commands::decode_request<IdsRequest>(*args, "restore_items");
  (void)commands::decode_request<SaveSettingsRequest>(*args, "save_settings");
  if (auto review = commands::decode_request<AiReviewRequest>(*args, "review_with_ai")) {
    (void)review_metadata(review->artifacts);
  }
  return 0;
}
