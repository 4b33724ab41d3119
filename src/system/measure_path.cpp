#include "system/measure_path.h"

#include "common/saturating.h"
#include "system/tree_walker.h"

namespace corvell {
namespace {

class MeasuringVisitor final : public WalkVisitor {
 public:
  explicit MeasuringVisitor(Measurement& result) : result_(result) {}

  WalkStep visit(const WalkEntry& entry) override {
    if (entry.depth() == 0) return WalkStep::enter;
    const auto& metadata = entry.metadata();
    if (!metadata) return WalkStep::enter;
    result_.itemCount = saturating_add(result_.itemCount, 1);
    if (!metadata->is_directory() && !metadata->is_link()) {
      result_.sizeBytes = saturating_add(result_.sizeBytes, metadata->size);
    }
    if (metadata->modified && (!result_.latest || *metadata->modified > *result_.latest)) {
      result_.latest = metadata->modified;
    }
    return WalkStep::enter;
  }

  void failed(platform::NativeStringView, const platform::OsError&) override {}

 private:
  Measurement& result_;
};

}  // namespace

Measurement measure_path(const std::filesystem::path& path) {
  const auto own = platform::metadata(path);
  if (own && !own->is_directory() && !own->is_link())
    return Measurement{own->size, 1, own->modified};

  Measurement result;
  if (own) result.latest = own->modified;
  MeasuringVisitor visitor(result);
  walk_tree(path, std::nullopt, visitor);
  return result;
}

}  // namespace corvell
