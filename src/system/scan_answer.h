#pragma once

#include "common/json.h"
#include "system/scan_report.h"

namespace corvell {

// The answer of scan_artifacts, rendered finding by finding straight from the report (each
// finding's texts are dropped once written), so the answer never exists as a second full tree.
// Renders exactly as render_compact(Json(report)).
[[nodiscard]] Json scan_answer(ScanReport report);

}  // namespace corvell
