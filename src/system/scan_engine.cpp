#include "system/scan_engine.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "common/saturating.h"
#include "common/time_text.h"
#include "common/unicode.h"
#include "platform/path_text.h"
#include "system/measure_path.h"
#include "system/parallel_walk.h"
#include "system/path_comparison.h"
#include "system/path_id.h"
#include "system/programs_in_use.h"
#include "system/project_attribution.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSecondsPerDay = 86400;

std::string io_error_text(platform::NativeStringView path, const platform::OsError& error) {
  return "IO error for operation on " + platform::path_text(fs::path(path)) + ": " + error.text();
}

bool is_git_folder(platform::NativeStringView name) {
  return name.size() == 4 && name[0] == '.' && (name[1] | 0x20) == 'g' && (name[2] | 0x20) == 'i' &&
         (name[3] | 0x20) == 't';
}

int risk_rank(std::string_view risk) {
  if (risk == "low") return 0;
  if (risk == "medium") return 1;
  if (risk == "high") return 2;
  return 3;
}

// A root's text for nesting tests: normal form, without a trailing separator.
platform::NativeString nesting_key(const fs::path& root) {
  platform::NativeString text = root.lexically_normal().native();
  while (text.size() > 1 && platform::is_path_separator(text.back())) text.pop_back();
  return text;
}

// Whether `path` equals `folder` or lies inside it, on whole components of normal forms.
bool is_same_or_below(platform::NativeStringView path, platform::NativeStringView folder) {
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || platform::is_path_separator(folder.back()) ||
         platform::is_path_separator(path[folder.size()]);
}

// The accepted roots of a scan: missing and protected requests give warnings, a root inside one
// already accepted is dropped, and one that contains accepted roots replaces them.
std::vector<fs::path> resolve_roots(const std::vector<std::string>& paths,
                                    const ProtectedPaths& protection,
                                    std::vector<std::string>& warnings) {
  struct Accepted {
    fs::path root;
    platform::NativeString key;
  };
  std::vector<Accepted> accepted;
  for (const auto& text : paths) {
    const fs::path requested = platform::path_from_text(text);
    const auto metadata =
        text.empty() ? platform::OsResult<platform::Metadata>(std::unexpected(platform::OsError{}))
                     : platform::metadata(requested);
    if (!metadata || !metadata->is_directory()) {
      warnings.push_back("目录不存在或无法访问：" + text);
      continue;
    }
    fs::path root = canonical_form(requested);
    if (protection.protects(root)) {
      warnings.push_back("已跳过受保护目录：" + platform::path_text(root));
      continue;
    }
    platform::NativeString key = nesting_key(root);
    if (std::any_of(accepted.begin(), accepted.end(),
                    [&](const Accepted& other) { return is_same_or_below(key, other.key); })) {
      continue;
    }
    std::erase_if(accepted,
                  [&](const Accepted& other) { return is_same_or_below(other.key, key); });
    accepted.push_back(Accepted{std::move(root), std::move(key)});
  }
  std::vector<fs::path> roots;
  roots.reserve(accepted.size());
  for (auto& item : accepted) roots.push_back(std::move(item.root));
  return roots;
}

// The entries of one root and the warnings its walk met, kept in the order a one-thread walk
// meets them so that the report does not depend on which thread met what.
class RootWarnings {
 public:
  explicit RootWarnings(std::size_t room) : room_(room) {}

  void add(WalkPosition position, std::string text) {
    std::lock_guard lock(mutex_);
    if (room_ == 0) return;
    if (held_.size() == room_) {
      if (!(position < held_.back().first)) return;
      held_.pop_back();
    }
    auto at = std::upper_bound(
        held_.begin(), held_.end(), position,
        [](const WalkPosition& key, const auto& item) { return key < item.first; });
    held_.emplace(at, std::move(position), std::move(text));
  }

  void append_to(std::vector<std::string>& warnings) {
    for (auto& item : held_) warnings.push_back(std::move(item.second));
    held_.clear();
  }

 private:
  std::mutex mutex_;
  std::size_t room_;
  std::vector<std::pair<WalkPosition, std::string>> held_;  // sorted, at most room_
};

class Scan;

// The measurement of one matched directory; it becomes a finding when its walk is done.
class FindingWalk final : public MeasuringWalk {
 public:
  FindingWalk(Scan& scan, NativeString path, std::string comparison, RuleMatch rule,
              const std::optional<platform::Metadata>& own, std::atomic<std::uint64_t>* entries,
              std::atomic<std::uint64_t>* bytes)
      : MeasuringWalk(own, entries, bytes),
        scan_(scan),
        path_(std::move(path)),
        comparison_(std::move(comparison)),
        rule_(std::move(rule)) {}

  void finished() override;

 private:
  Scan& scan_;
  NativeString path_;
  std::string comparison_;
  RuleMatch rule_;
};

// The state of one scan. Roots are scanned one after another; the folders of a root are walked
// by the pool's threads, so everything the walk touches here is safe to share.
class Scan final : public WalkTree {
 public:
  Scan(const ProtectedPaths& protection, const ProgressSink& sink, std::size_t root_count,
       std::size_t workers, const FileProbe& probe, bool with_projects)
      : WalkTree(kScanDepth, true),
        probe_(probe),
        projects_(with_projects ? std::make_unique<ProjectResolver>() : nullptr),
        protection_(protection),
        temp_(UserFolders::current()),
        progress_(sink, root_count),
        pool_(workers) {}

  ProgressReporter& progress() { return progress_; }
  std::uint64_t entries() const { return entries_; }
  ScanCounts counts() const { return {entries_, bytes_}; }
  std::vector<std::string>& warnings() { return warnings_; }

  // The findings in a stable order: one finding per comparison form, the least path winning.
  std::vector<ScanArtifact> take_findings() {
    std::vector<ScanArtifact> findings;
    findings.reserve(findings_.size());
    for (auto& found : findings_) {
      const auto first = seen_.find(found.comparison);
      if (first != seen_.end() && first->second == found.artifact.path) {
        findings.push_back(std::move(found.artifact));
      }
    }
    findings_.clear();
    return findings;
  }

  // Scans one root. When its walk fails, what the root found and warned of is dropped, the walk
  // is let finish, and the failure is thrown on.
  void scan_root(std::uint64_t index, const fs::path& root) {
    std::size_t found_before = 0;
    {
      std::lock_guard lock(mutex_);
      found_before = findings_.size();
    }
    RootWarnings warnings(warnings_.size() < kWarningCap ? kWarningCap - warnings_.size() : 0);
    try {
      walk_or_take_root(index, root, warnings);
    } catch (...) {
      settle();
      warnings_of_root_ = nullptr;
      entries_ = saturating_add(entries_, root_entries_.load());
      bytes_ = saturating_add(bytes_, root_bytes_.load());
      std::lock_guard lock(mutex_);
      findings_.erase(findings_.begin() + static_cast<std::ptrdiff_t>(found_before),
                      findings_.end());
      throw;
    }
  }

  void walk_or_take_root(std::uint64_t index, const fs::path& root, RootWarnings& warnings) {
    index_ = index;
    root_text_ = platform::path_text(root);
    root_entries_.store(0);
    root_bytes_.store(0);
    progress_.root_started(index, root_text_, counts());
    warnings_of_root_ = &warnings;

    const std::string comparison = comparison_form(root);
    const auto root_match = classify_root(root, comparison);
    if (root_match && root_match->source != kTemporarySource) {
      // Taken whole: measured, not walked, and no walking events.
      if (remember(root.native(), comparison)) {
        const auto own = platform::metadata(root);
        auto walk = std::make_unique<FindingWalk>(*this, root.native(), comparison, *root_match,
                                                  own ? std::optional(*own) : std::nullopt,
                                                  &root_entries_, &root_bytes_);
        pool_.walk(*walk.release(), root);
        pool_.wait();
      }
    } else {
      walk_root(root, comparison);
    }
    entries_ = saturating_add(entries_, root_entries_.load());
    bytes_ = saturating_add(bytes_, root_bytes_.load());
    warnings.append_to(warnings_);
    warnings_of_root_ = nullptr;
    progress_.root_finished(index, root_text_, counts());
  }

  bool visit(WalkPool& pool, const FolderEntry& entry, const std::string& folder_tag,
             std::string& child_tag) override {
    root_entries_.fetch_add(1, std::memory_order_relaxed);
    switch (entry.kind()) {
      case platform::EntryKind::directory:
        return visit_directory(pool, entry, folder_tag, child_tag);
      case platform::EntryKind::file:
        visit_file(entry, folder_tag);
        return false;
      default:
        return false;  // links and special files
    }
  }

  // A folder entered by the walk that says what it is by what it holds is one finding, measured
  // and not walked further.
  bool admit(WalkPool& pool, const FolderContents& folder, const std::string& comparison) override {
    const auto match = classify_by_contents([&folder](std::string_view name) {
      return folder.holds(NativeString(name.begin(), name.end()));
    });
    if (!match) return true;
    const NativeString path(folder.path());
    if (remember(path, comparison)) {
      const auto own = folder.metadata();
      auto walk = std::make_unique<FindingWalk>(*this, path, comparison, *match,
                                                own ? std::optional(*own) : std::nullopt,
                                                &root_entries_, &root_bytes_);
      pool.walk(*walk.release(), folder);
    }
    return false;
  }

  void failed(NativeView path, const WalkPosition& position, std::uint32_t index,
              const platform::OsError& error) override {
    WalkPosition key = position;
    key.push_back(index);
    warnings_of_root_->add(std::move(key), "部分目录无法读取：" + io_error_text(path, error));
  }

  void found(const NativeString& path, const std::string& /*comparison*/, const RuleMatch& rule,
             const Measurement& measured) {
    auto finding = finding_from(fs::path(path), rule, measured);
    if (!finding) return;
    // Resolved on the pool's threads, while the walk goes on.
    if (projects_) {
      auto attribution = projects_->resolve(fs::path(path), rule.category, rule.source);
      finding->project = std::move(attribution.project);
      if (attribution.unlocked) finding->riskReason = with_no_lock_reason(finding->riskReason);
    }
    std::lock_guard lock(mutex_);
    findings_.push_back(Found{path_identity_key(finding->path), std::move(*finding)});
  }

 private:
  struct Found {
    std::string comparison;
    ScanArtifact artifact;
  };

  // Waits until the pool has nothing in hand, whatever else failed meanwhile.
  void settle() {
    for (;;) {
      try {
        pool_.wait();
        return;
      } catch (...) {
        // Only the first failure is reported.
      }
    }
  }

  void walk_root(const fs::path& root, const std::string& comparison) {
    const auto own = platform::link_metadata(root);
    if (!own) {
      failed(root.native(), {}, 0, own.error());
      return;
    }
    const std::uint64_t first = root_entries_.fetch_add(1) + 1;
    emit_walking(first);
    if (own->is_directory()) {
      pool_.walk(*this, root, comparison);
      while (!pool_.wait_for(std::chrono::milliseconds(20))) {
        emit_walking(root_entries_.load(std::memory_order_relaxed));
      }
    }
    emit_walking(root_entries_.load());
  }

  // Sends the walking events of every entry count up to `count` not yet sent: the first entry and
  // every 250th, each with the count it stands for, so the events never depend on timing.
  void emit_walking(std::uint64_t count) {
    while (next_event_ <= count) {
      progress_.walking(index_, root_text_,
                        {saturating_add(entries_, next_event_),
                         saturating_add(bytes_, root_bytes_.load(std::memory_order_relaxed))},
                        next_event_);
      next_event_ = next_event_ == 1 ? 250 : next_event_ + 250;
    }
  }

  std::optional<RuleMatch> classify_root(const fs::path& root, const std::string& comparison) {
    next_event_ = 1;
    if (!root.has_relative_path())
      return classify_listed_directory({comparison, {}, {}, {}}, temp_);
    const fs::path parent = root.parent_path();
    const std::string parent_comparison = comparison_form(parent);
    return classify_listed_directory(
        {comparison, root.filename().native(), parent.native(), parent_comparison}, temp_);
  }

  bool visit_directory(WalkPool& pool, const FolderEntry& entry,
                       const std::string& parent_comparison, std::string& child_tag) {
    if (is_git_folder(entry.name())) return false;
    std::string comparison =
        child_comparison_form(parent_comparison, platform::native_name_text(entry.name()));
    if (protection_.protects(std::string_view(comparison))) return false;
    // The folder's contents are judged from its own listing once the walk enters it (admit).
    bool contents_decide = false;
    const auto match = classify_listed_directory_by_name(
        {comparison, entry.name(), entry.parent(), parent_comparison}, temp_, contents_decide);
    if (match) {
      const NativeString path(entry.path());
      if (remember(path, comparison)) {
        const auto& own = entry.metadata();
        auto walk = std::make_unique<FindingWalk>(*this, path, comparison, *match,
                                                  own ? std::optional(*own) : std::nullopt,
                                                  &root_entries_, &root_bytes_);
        pool.walk(*walk.release(), entry);
      }
      return false;
    }
    // What the temporary folder holds that is not the user's (another user's entry, a server's
    // sockets or lock) is not entered either, nor a trash item too recent to offer.
    if (temp_.is_temp_folder(parent_comparison) || temp_.is_trash_files(parent_comparison)) {
      return false;
    }
    child_tag = std::move(comparison);
    return true;
  }

  void visit_file(const FolderEntry& entry, const std::string& parent_comparison) {
    if (probe_) probe_(platform::native_name_text(entry.name()));
    const auto& metadata = entry.metadata();
    if (!metadata) return;
    add_saturating(root_bytes_, metadata->size);
    const auto match =
        classify_listed_file({*metadata, entry.name(), parent_comparison}, temp_, now_utc());
    if (!match) return;
    add_finding(NativeString(entry.path()),
                child_comparison_form(parent_comparison, platform::native_name_text(entry.name())),
                *match, measure_file(*metadata));
  }

  void add_finding(const NativeString& path, const std::string& comparison, const RuleMatch& rule,
                   const Measurement& measured) {
    if (remember(path, comparison)) found(path, comparison, rule, measured);
  }

  // Notes a matched path. Paths with the same identity key (names that differ only in letter
  // case where the platform ignores case) are one finding: the least path in byte order is
  // kept, whichever thread met it first. False when a lesser path with that key was met already.
  bool remember(const NativeString& path, const std::string& /*comparison*/) {
    const std::string text = platform::path_text(fs::path(path));
    std::lock_guard lock(mutex_);
    auto [at, inserted] = seen_.emplace(path_identity_key(text), text);
    if (inserted) return true;
    if (text < at->second) {
      at->second = text;
      return true;
    }
    return false;
  }

  const FileProbe& probe_;
  std::unique_ptr<ProjectResolver> projects_;
  const ProtectedPaths& protection_;
  UserFolders temp_;
  ProgressReporter progress_;
  WalkPool pool_;
  std::uint64_t entries_ = 0;  // the scan's count, up to the root being scanned
  std::atomic<std::uint64_t> root_entries_{0};
  std::uint64_t bytes_ = 0;  // bytes of the files counted in entries_
  std::atomic<std::uint64_t> root_bytes_{0};
  std::uint64_t next_event_ = 1;
  std::uint64_t index_ = 0;
  std::string root_text_;
  RootWarnings* warnings_of_root_ = nullptr;
  std::mutex mutex_;
  std::unordered_map<std::string, std::string> seen_;  // comparison form -> least path text
  std::vector<Found> findings_;
  std::vector<std::string> warnings_;
};

void FindingWalk::finished() {
  std::unique_ptr<FindingWalk> self(this);
  scan_.found(path_, comparison_, rule_, result());
}

void sort_findings(std::vector<ScanArtifact>& findings) {
  struct Keyed {
    std::string lowered_path;
    ScanArtifact artifact;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(findings.size());
  for (auto& finding : findings) {
    std::string lowered = to_lower(finding.path);
    keyed.push_back(Keyed{std::move(lowered), std::move(finding)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.artifact.selectedByDefault != b.artifact.selectedByDefault) {
      return a.artifact.selectedByDefault;
    }
    const int risk_a = risk_rank(a.artifact.risk);
    const int risk_b = risk_rank(b.artifact.risk);
    if (risk_a != risk_b) return risk_a < risk_b;
    if (a.artifact.sizeBytes != b.artifact.sizeBytes) {
      return a.artifact.sizeBytes > b.artifact.sizeBytes;
    }
    if (a.lowered_path != b.lowered_path) {
      return a.lowered_path < b.lowered_path;  // std::string compares bytes as unsigned char
    }
    return a.artifact.path < b.artifact.path;  // names differing only in letter case
  });
  findings.clear();
  for (auto& item : keyed) findings.push_back(std::move(item.artifact));
}

}  // namespace

std::optional<ScanArtifact> finding_from(const fs::path& path, const RuleMatch& rule,
                                         const Measurement& measured) {
  std::optional<std::string> modified_at;
  std::optional<std::int64_t> age_days;
  if (measured.latest) {
    modified_at = rfc3339_utc(*measured.latest);
    const auto age = now_utc() - *measured.latest;
    if (age.count() >= 0) {
      age_days = std::chrono::duration_cast<std::chrono::seconds>(age).count() / kSecondsPerDay;
    }
  }
  if (measured.sizeBytes == 0) return std::nullopt;
  if (rule.source == kTemporarySource && (!age_days || *age_days < 7)) return std::nullopt;

  std::string text = platform::path_text(path);
  std::string id = path_id(text);
  return ScanArtifact{std::move(id),
                      platform::path_text(path.filename()),
                      std::move(text),
                      std::string(rule.category),
                      std::string(rule.source),
                      std::string(rule.description),
                      std::string(rule.risk),
                      std::string(rule.riskReason),
                      measured.sizeBytes,
                      measured.itemCount,
                      std::move(modified_at),
                      age_days,
                      rule.selectedByDefault,
                      measured.allocatedBytes};
}

ScanReport run_scan(const std::vector<std::string>& paths, const fs::path& quarantine_folder,
                    const ProgressSink& sink, std::size_t workers, const FileProbe& probe,
                    bool with_projects) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> warnings;
  const ProtectedPaths protection(canonical_form(quarantine_folder));
  const auto roots = resolve_roots(paths, protection, warnings);

  Scan scan(protection, sink, roots.size(), workers, probe, with_projects);
  scan.warnings() = std::move(warnings);
  scan.progress().preparing();
  std::optional<std::string> failure;
  std::size_t finished = 0;
  for (; finished < roots.size(); ++finished) {
    try {
      scan.scan_root(finished, roots[finished]);
    } catch (const std::exception& error) {
      failure = std::string("扫描任务异常终止：task panicked: ") + error.what();
    } catch (...) {
      failure = "扫描任务异常终止：task panicked: unknown exception";
    }
    if (failure) break;
  }
  scan.progress().summarising(scan.counts());

  ScanReport report;
  report.artifacts = scan.take_findings();
  // What a running program writes to is offered unticked, with the reason in place of the
  // rule's; the move refuses it while the program runs.
  const auto in_use = ProgramsInUse::now();
  for (auto& artifact : report.artifacts) {
    if (in_use.owner_running(comparison_form_of_text(artifact.path))) {
      artifact.selectedByDefault = false;
      artifact.riskReason = std::string(kInUseReason);
    }
  }
  sort_findings(report.artifacts);
  for (const auto& artifact : report.artifacts) {
    report.totalSizeBytes = saturating_add(report.totalSizeBytes, artifact.sizeBytes);
    report.totalAllocatedBytes =
        saturating_add(report.totalAllocatedBytes, artifact.allocatedBytes);
  }
  report.rootsScanned = roots.size();
  report.scannedEntries = scan.entries();
  report.warnings = std::move(scan.warnings());
  if (failure) {
    // No event says the scan is complete: the answer says why it is not.
    report.failure = std::move(failure);
    for (std::size_t i = finished; i < roots.size(); ++i)
      report.unfinishedRoots.push_back(platform::path_text(roots[i]));
  } else {
    scan.progress().finished(scan.counts());
  }
  report.durationMs =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
  return report;
}

}  // namespace corvell
