#include "quarantine/quarantine_items.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_set>

#include "common/saturating.h"
#include "common/time_text.h"
#include "common/uuid.h"
#include "platform/directory_handle.h"
#include "platform/file_system.h"
#include "platform/home_layout.h"
#include "platform/path_text.h"
#include "quarantine/move_refusal.h"
#include "quarantine/plain_path.h"
#include "quarantine/quarantine_store.h"
#include "quarantine/quarantine_volumes.h"
#include "system/artifact_rules.h"
#include "system/measure_path.h"
#include "system/path_comparison.h"
#include "system/programs_in_use.h"
#include "system/project_attribution.h"
#include "system/protected_paths.h"

namespace corvell {
namespace {

constexpr char kRepeated[] = "该路径在本次请求中重复出现，已跳过";
// Records are written for a batch of paths, flushed to the disk together, and only then do the
// payloads of the batch move: one flush per batch instead of one per item. The first batches are
// smaller, so that measuring the next batch overlaps writing the first one's records early.
constexpr std::size_t kFirstBatchSize = 64;
constexpr std::size_t kBatchSize = 256;

// Path components, not counting the empty one a trailing separator leaves. An absolute path
// counts the drive it lies on, as a drive prefix does where drives have letters.
std::size_t component_count(const std::filesystem::path& path) {
  std::size_t count = 0;
  for (const auto& part : path) {
    if (!part.empty()) ++count;
  }
  if (path.is_absolute() && !path.has_root_name()) ++count;
  return count;
}

// The last named component ("" for a root or an empty path).
std::string last_component_text(const std::filesystem::path& path) {
  std::string last;
  for (const auto& part : path) {
    if (!part.empty() && part != path.root_name() && part != path.root_directory()) {
      last = platform::path_text(part);
    }
  }
  return last;
}

// The rule that recognises a candidate that passes every safety check, or why it is refused.
// `own` is the entry's own metadata (a link at it not followed); `canonical` its final path.
std::expected<RuleMatch, MoveRefusal> recognise(const std::filesystem::path& path,
                                                const std::filesystem::path& canonical,
                                                const platform::Metadata& own,
                                                const ProtectedPaths& protected_paths,
                                                const UserFolders& temp) {
  const auto refuse = [](RefusalReason reason) { return std::unexpected(MoveRefusal{reason, {}}); };
  if (own.is_link()) return refuse(RefusalReason::through_link);
  const auto parent = path.parent_path();
  if (parent.empty() || parent == path) return refuse(RefusalReason::too_shallow);
  const auto comparison = comparison_form(canonical);
  if (protected_paths.in_quarantine(comparison)) return refuse(RefusalReason::inside_quarantine);
  if (protected_paths.protects(std::string_view(comparison))) {
    return refuse(RefusalReason::protected_location);
  }
  if (component_count(path) < 3) return refuse(RefusalReason::too_shallow);
  // The entry is no link, so following links would read the same metadata.
  std::optional<RuleMatch> match;
  if (own.is_directory()) {
    match = classify_directory(path, temp, platform::home_layout());
  } else if (own.is_file()) {
    match = classify_file(path, temp, platform::home_layout());
  } else {
    return refuse(RefusalReason::not_file_or_folder);
  }
  if (!match) return refuse(RefusalReason::not_recognised);
  return *match;
}

// Why a path that split_plain_path does not take is refused: a root alone is too shallow,
// anything else is not a plain absolute path.
MoveRefusal not_plain(const std::filesystem::path& path) {
  bool named = false;
  for (const auto& part : path.relative_path()) named = named || !part.empty();
  if (path.is_absolute() && !named) return {RefusalReason::too_shallow, {}};
  return {RefusalReason::not_absolute, {}};
}

// How a candidate's bytes and entries are counted for its record: the one place the move
// measures what it takes. A directory is walked on the request's pool of walking threads, next to
// the other candidates of its batch (all handed over together once the batch is checked); its
// figures are complete once the pool is idle.
class CandidateMeasurement {
 public:
  CandidateMeasurement(const std::filesystem::path& path, const platform::Metadata& own) {
    if (!own.is_directory()) {
      file_ = measure_file(own);
      return;
    }
    walk_ = std::make_unique<MeasuringWalk>(own);
    root_ = path;
  }

  // Adds the walk this measurement needs, if any, to those a batch hands to its pool.
  void add_walk(std::vector<std::pair<WalkTree*, std::filesystem::path>>& walks) const {
    if (walk_) walks.emplace_back(walk_.get(), root_);
  }

  [[nodiscard]] Measurement result() const { return walk_ ? walk_->result() : file_; }

 private:
  Measurement file_;
  std::unique_ptr<MeasuringWalk> walk_;
  std::filesystem::path root_;
};

// What the scan or a request named, reached without any link; its record is written once its
// measurement is complete.
struct Candidate {
  std::size_t slot = 0;  // the position of its outcome
  std::string text;      // the path as the request gave it
  std::string recorded;  // the path as the file system spells it, for the record
  PlainPath where;
  platform::DirectoryHandle parent;
  // The parent's final path when it was checked, when the system gave it.
  std::optional<std::filesystem::path> parent_path;
  platform::FileIdentity identity;  // of the entry itself, when it was checked
  std::string_view category;
  CandidateMeasurement measurement;
  const QuarantineFolder* target = nullptr;  // the quarantine folder of its volume
  std::string id;
  std::optional<platform::DirectoryHandle> item;
  std::uint64_t size = 0;
  std::uint64_t allocated = 0;
  std::optional<ProjectInfo> project;  // the project it belongs to, resolved before it moves
};

std::string with_disk_full(const char* text, const platform::OsError& error) {
  const bool full = platform::error_kind(error) == platform::ErrorKind::disk_full;
  return std::string(full ? "磁盘空间已满，" : "") + text + error.text();
}

// Whether the parent folder is still reached from the path without a link, and still holds
// the very entry that was checked under the same name. The held folder's final path (one look)
// still being the one the check found tells that nothing on its way was renamed, replaced by a
// link or removed since: the check reached it by that path without any link. Any other answer
// is settled by reaching the folder from the path again.
bool still_in_place(const Candidate& candidate) {
  const auto now = candidate.parent_path ? candidate.parent.final_path()
                                         : platform::OsResult<std::filesystem::path>();
  if (!candidate.parent_path || !now || *now != *candidate.parent_path) {
    auto again = platform::DirectoryHandle::open_no_links(candidate.where.parent);
    if (!again) return false;
    auto reached = again->identity();
    auto held = candidate.parent.identity();
    if (!reached || !held || *reached != *held) return false;
  }
  auto entry = candidate.parent.child_identity(candidate.where.name);
  return entry && *entry == candidate.identity;
}

// Removes the record and the item folder of a candidate that does not move after all.
void roll_back(const Candidate& candidate) {
  const auto& root = candidate.target->handle();
  (void)candidate.item->remove_child_file("manifest.json");
  (void)candidate.item->remove_child_file(kRecordTempName);
  (void)root.remove_child_directory(candidate.id);
}

// The quarantine folders of one request, one per volume: the home folder, opened first, and the
// folder of each other volume, made, remembered and opened (locked) when a path first needs it.
class Targets {
 public:
  Targets(const QuarantinePlaces& places, QuarantineFolder home)
      : places_(places), home_(std::move(home)) {
    if (auto identity = home_.handle().identity()) home_volume_ = identity->volume;
  }

  [[nodiscard]] const QuarantineFolder& home() const { return home_; }

  // The volume a quarantine folder of this request lies on, looked up once per folder.
  std::optional<std::uint64_t> volume_of(const QuarantineFolder& folder) {
    if (&folder == &home_) return home_volume_;
    auto known = volumes_.find(&folder);
    if (known == volumes_.end()) {
      auto identity = folder.handle().identity();
      known = volumes_.emplace(&folder, identity ? std::optional(identity->volume) : std::nullopt)
                  .first;
    }
    return known->second;
  }

  // The folder for an entry of `parent` whose identity lies on `volume`, or the outcome's text.
  std::expected<const QuarantineFolder*, std::string> for_entry(
      const platform::DirectoryHandle& parent, std::uint64_t volume) {
    if (home_volume_ && *home_volume_ == volume) return &home_;
    if (places_.index.empty()) return std::unexpected(std::string(kOtherVolume));
    auto known = by_volume_.find(volume);
    if (known == by_volume_.end()) known = by_volume_.emplace(volume, open_for(parent)).first;
    if (!known->second) return std::unexpected(known->second.error());
    return known->second->get();
  }

 private:
  std::expected<std::unique_ptr<QuarantineFolder>, std::string> open_for(
      const platform::DirectoryHandle& parent) {
    auto parent_path = parent.final_path();
    if (!parent_path) {
      return std::unexpected(std::string(kOtherVolume) + "：" + parent_path.error().text());
    }
    auto place = quarantine_folder_for(places_, *parent_path);
    if (!place) return std::unexpected(place.error());
    // Another file system on the home folder's mount: a rename there never copies either way.
    if (place->home) return std::unexpected(std::string(kOtherVolume));
    auto opened = QuarantineFolder::open(place->folder);
    if (!opened) return std::unexpected(opened.error());
    return std::make_unique<QuarantineFolder>(std::move(*opened));
  }

  const QuarantinePlaces& places_;
  QuarantineFolder home_;
  std::optional<std::uint64_t> home_volume_;
  std::map<std::uint64_t, std::expected<std::unique_ptr<QuarantineFolder>, std::string>> by_volume_;
  std::map<const QuarantineFolder*, std::optional<std::uint64_t>> volumes_;
};

// Checks a path and prepares its measurement; nothing is written yet.
std::expected<Candidate, OperationOutcome> check(const std::string& text, Targets& targets,
                                                 const ProtectedPaths& protected_paths,
                                                 const UserFolders& temp,
                                                 const ProgramsInUse& in_use,
                                                 ProjectResolver& projects) {
  const auto refused = [&](const MoveRefusal& refusal) {
    return std::unexpected(OperationOutcome{text, false, refusal_message(refusal)});
  };
  const auto failed = [&](const platform::OsError& error) {
    return refused(MoveRefusal::from_error(error));
  };
  const auto path = platform::path_from_text(text);
  auto where = split_plain_path(path);
  if (!where) return refused(not_plain(path));
  // Every folder on the way is opened without following a link: a link anywhere refuses.
  auto parent = platform::DirectoryHandle::open_no_links(where->parent);
  if (!parent) return failed(parent.error());
  auto status = parent->child_status(where->name);
  if (!status) return failed(status.error());
  const auto* identity = &status->identity;
  const auto* own = &status->metadata;
  // The path is resolved once, through the folder already held: the entry's path as the file
  // system spells it, whose folder is the held folder's final path.
  auto stored = parent->stored_child_path(where->name);
  const auto canonical = stored ? stored->parent_path() / where->name : canonical_form(path);
  const auto match = recognise(path, canonical, *own, protected_paths, temp);
  if (!match) return refused(match.error());
  // A program that writes there and runs now would go on writing into the moved copy.
  if (in_use.owner_running(comparison_form(canonical))) {
    return std::unexpected(OperationOutcome{text, false, std::string(kInUseReason)});
  }

  auto target = targets.for_entry(*parent, identity->volume);
  if (!target) return std::unexpected(OperationOutcome{text, false, std::move(target.error())});
  if (auto volume = targets.volume_of(**target); volume && *volume != identity->volume) {
    return std::unexpected(OperationOutcome{text, false, kOtherVolume});
  }
  // The record keeps the path as it stands on disk, whatever letter case or form the request
  // used, so that a restore brings back the very names that were there.
  // Only a spelling of the same path is taken: a folder on the way renamed meanwhile (its held
  // handle then names another place) leaves the request's text in the record.
  std::string recorded = text;
  if (stored) {
    auto spelled = platform::path_text(*stored);
    if (path_identity_key(comparison_form_of_text(spelled)) ==
        path_identity_key(comparison_form_of_text(platform::path_text(path)))) {
      recorded = std::move(spelled);
    }
  }
  // Looked at before anything moves; the record keeps it so that the page can say how to
  // bring the item back without restoring it.
  auto project = projects.resolve(canonical, match->category, match->source).project;
  return Candidate{0,
                   text,
                   std::move(recorded),
                   std::move(*where),
                   std::move(*parent),
                   stored ? std::optional(stored->parent_path()) : std::nullopt,
                   *identity,
                   match->category,
                   CandidateMeasurement(path, *own),
                   *target,
                   {},
                   std::nullopt,
                   0,
                   0,
                   std::move(project)};
}

// Writes the record of a checked and measured candidate into a new item folder, named by the
// 16 random bytes given; the payload is not moved yet.
std::optional<OperationOutcome> write_record(Candidate& candidate,
                                             std::span<const std::byte, 16> random) {
  const auto& root = candidate.target->handle();
  const auto& text = candidate.text;
  const auto measured = candidate.measurement.result();
  std::array<std::byte, 16> bytes{};
  std::copy(random.begin(), random.end(), bytes.begin());
  auto id = uuid_v4_text(bytes);
  if (auto created = root.create_child_directory(id); !created) {
    return OperationOutcome{text, false, with_disk_full("无法创建隔离项：", created.error())};
  }
  auto item = root.open_child(id);
  if (!item) {
    (void)root.remove_child_directory(id);
    return OperationOutcome{text, false, with_disk_full("无法创建隔离项：", item.error())};
  }
  const QuarantineEntry entry{id,
                              last_component_text(platform::path_from_text(candidate.recorded)),
                              candidate.recorded,
                              std::string(candidate.category),
                              measured.sizeBytes,
                              measured.itemCount,
                              rfc3339_utc(now_utc()),
                              measured.allocatedBytes,
                              candidate.project};
  // The record comes first: from the moment the payload arrives, the item is listed.
  if (auto written = write_new_entry_in(*item, entry); !written) {
    (void)root.remove_child_directory(id);
    return OperationOutcome{text, false, written.error()};
  }
  candidate.id = std::move(id);
  candidate.item = std::move(*item);
  candidate.size = measured.sizeBytes;
  candidate.allocated = measured.allocatedBytes;
  return std::nullopt;
}

// Renames the payload into its item folder, whose record is already on the disk.
OperationOutcome move_payload(const Candidate& candidate, std::uint64_t& reclaimed,
                              std::uint64_t& allocated) {
  if (!still_in_place(candidate)) {
    roll_back(candidate);
    return {candidate.text, false, refusal_message({RefusalReason::changed, {}})};
  }
  if (auto moved = candidate.parent.rename_child(candidate.where.name, *candidate.item, "content");
      !moved) {
    roll_back(candidate);
    switch (platform::error_kind(moved.error())) {
      case platform::ErrorKind::cross_device:
        return {candidate.text, false, kOtherVolume};
      case platform::ErrorKind::access_denied:
        return {candidate.text, false, "移动失败（没有权限）：" + moved.error().text()};
      case platform::ErrorKind::read_only:
        return {candidate.text, false, "移动失败（磁盘为只读）：" + moved.error().text()};
      default:
        return {candidate.text, false, "移动失败（文件可能正被占用）：" + moved.error().text()};
    }
  }
  reclaimed = saturating_add(reclaimed, candidate.size);
  allocated = saturating_add(allocated, candidate.allocated);
  return {candidate.text, true, "已移入隔离区，可随时恢复"};
}

}  // namespace

std::expected<QuarantineRequest, std::string> json::Codec<QuarantineRequest>::decode(
    const Json& value) {
  QuarantineRequest request;
  Fields fields(value);
  fields.required("paths", request.paths);
  if (auto done = fields.finish(); !done) return std::unexpected(done.error());
  return request;
}

std::expected<OperationReport, std::string> quarantine_items_in(
    const std::filesystem::path& quarantine_folder, const QuarantineRequest& request,
    std::stop_token stop) {
  return quarantine_items_in(QuarantinePlaces{quarantine_folder, {}}, request, std::move(stop));
}

std::expected<OperationReport, std::string> quarantine_items_in(const QuarantinePlaces& places,
                                                                const QuarantineRequest& request,
                                                                std::stop_token stop) {
  OperationReport report;
  const auto& quarantine_folder = places.home;
  auto folder = QuarantineFolder::open(quarantine_folder);
  if (!folder) return std::unexpected(folder.error());
  Targets targets(places, std::move(*folder));
  // The quarantine folder and the system trees are resolved once for the whole request.
  const ProtectedPaths protected_paths(canonical_form(quarantine_folder));
  std::vector<std::optional<OperationOutcome>> outcomes(request.paths.size());
  std::unordered_set<std::string> seen;
  std::uint64_t reclaimed = 0;
  std::uint64_t allocated = 0;
  const auto temp = UserFolders::current();
  const auto in_use = ProgramsInUse::now();
  ProjectResolver projects;

  // Checks the paths of one batch and starts measuring them on `pool`.
  std::size_t next = 0;
  auto check_batch = [&](WalkPool& pool) {
    const auto size = next == 0 ? kFirstBatchSize : std::min(kBatchSize, next);
    const auto end = std::min(request.paths.size(), next + size);
    std::vector<Candidate> checked;
    for (; next < end; ++next) {
      const auto& text = request.paths[next];
      // A path named again (as the platform compares names) is answered, not moved twice.
      if (!seen.insert(path_identity_key(text)).second) {
        outcomes[next] = OperationOutcome{text, false, kRepeated};
        continue;
      }
      auto candidate = check(text, targets, protected_paths, temp, in_use, projects);
      if (!candidate) {
        outcomes[next] = std::move(candidate.error());
        continue;
      }
      candidate->slot = next;
      checked.push_back(std::move(*candidate));
    }
    std::vector<std::pair<WalkTree*, std::filesystem::path>> walks;
    for (const auto& candidate : checked) candidate.measurement.add_walk(walks);
    pool.walk_each(walks);
    return checked;
  };

  // Two pools take turns: while one measures the next batch, this thread writes the records of
  // the batch before it, flushes them and moves its payloads.
  // Asked to stop, the paths from `stopped_at` on are answered by no outcome.
  std::size_t stopped_at = request.paths.size();
  WalkPool pools[2];
  std::size_t turn = 0;
  std::size_t checked_from = next;
  auto checked = check_batch(pools[turn]);
  while (!checked.empty() || next < request.paths.size()) {
    if (stop.stop_requested()) {
      stopped_at = checked_from;
      break;
    }
    auto& measuring = pools[turn];
    turn ^= 1U;
    const std::size_t following_from = next;
    auto following =
        next < request.paths.size() ? check_batch(pools[turn]) : std::vector<Candidate>();
    measuring.wait();  // every measurement of this batch is complete
    std::vector<Candidate> batch;
    // The ids of the whole batch come from one draw of the random source.
    std::vector<std::byte> random(checked.size() * 16);
    auto drawn = platform::random_bytes(random);
    for (std::size_t k = 0; k < checked.size(); ++k) {
      auto& candidate = checked[k];
      if (!drawn) {
        outcomes[candidate.slot] =
            OperationOutcome{candidate.text, false, "无法创建隔离项：" + drawn.error().text()};
      } else if (auto failed = write_record(
                     candidate, std::span<const std::byte, 16>(random.data() + k * 16, 16))) {
        outcomes[candidate.slot] = std::move(*failed);
      } else {
        batch.push_back(std::move(candidate));
      }
    }
    checked = std::move(following);
    checked_from = following_from;
    if (batch.empty()) continue;
    // The records of each volume reach its disk before any payload of the batch moves there.
    std::set<const QuarantineFolder*> flushed_ok;
    std::map<const QuarantineFolder*, std::string> flush_failed;
    for (const auto& candidate : batch) {
      if (flushed_ok.contains(candidate.target) || flush_failed.contains(candidate.target)) {
        continue;
      }
      if (auto flushed = candidate.target->handle().flush_volume()) {
        flushed_ok.insert(candidate.target);
      } else {
        flush_failed.emplace(candidate.target, flushed.error().text());
      }
    }
    if (!flush_failed.empty()) {
      std::vector<Candidate> kept;
      for (auto& candidate : batch) {
        auto failed = flush_failed.find(candidate.target);
        if (failed == flush_failed.end()) {
          kept.push_back(std::move(candidate));
          continue;
        }
        roll_back(candidate);
        outcomes[candidate.slot] =
            OperationOutcome{candidate.text, false, "无法写入隔离记录：" + failed->second};
      }
      batch = std::move(kept);
    }
    for (std::size_t k = 0; k < batch.size(); ++k) {
      if (stop.stop_requested()) {
        // The records of the payloads that stay where they are go again.
        for (std::size_t rest = k; rest < batch.size(); ++rest) roll_back(batch[rest]);
        stopped_at = batch[k].slot;
        break;
      }
      outcomes[batch[k].slot] = move_payload(batch[k], reclaimed, allocated);
    }
    if (stopped_at < request.paths.size()) break;
  }
  // Measurements still running refer to the candidates: they end before the candidates go.
  pools[0].wait();
  pools[1].wait();
  for (std::size_t slot = 0; slot < stopped_at; ++slot) {
    if (outcomes[slot]) report.add(std::move(*outcomes[slot]));
  }
  report.reclaimedBytes = reclaimed;
  report.reclaimedAllocatedBytes = allocated;
  return report;
}

}  // namespace corvell
