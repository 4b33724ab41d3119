#include "system/scan_engine.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "common/saturating.h"
#include "common/time_text.h"
#include "common/unicode.h"
#include "platform/path_text.h"
#include "system/measure_path.h"
#include "system/path_comparison.h"
#include "system/path_id.h"
#include "system/tree_walker.h"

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

// The state of one scan, owned by its thread.
class Scan final : public WalkVisitor {
 public:
  Scan(const ProtectedPaths& protection, const ProgressSink& sink, std::size_t root_count)
      : protection_(protection), temp_(UserTempFolder::current()), progress_(sink, root_count) {}

  ProgressReporter& progress() { return progress_; }
  std::uint64_t entries() const { return entries_; }
  std::vector<ScanArtifact>& findings() { return findings_; }
  std::vector<std::string>& warnings() { return warnings_; }

  void scan_root(std::uint64_t index, const fs::path& root) {
    index_ = index;
    root_text_ = platform::path_text(root);
    root_entries_ = 0;
    progress_.root_started(index, root_text_, entries_);

    const std::string comparison = comparison_form(root);
    const auto root_match = classify_root(root, comparison);
    if (root_match && root_match->source != kTemporarySource) {
      add_finding(root, *root_match);
    } else {
      folders_.assign(1, comparison);
      walk_tree(root, kScanDepth, *this);
    }
    progress_.root_finished(index, root_text_, entries_);
  }

  WalkStep visit(const WalkEntry& entry) override {
    entries_ = saturating_add(entries_, 1);
    root_entries_ = saturating_add(root_entries_, 1);
    if (root_entries_ == 1 || root_entries_ % 250 == 0) {
      progress_.walking(index_, root_text_, entries_, root_entries_);
    }
    const std::size_t depth = entry.depth();
    if (depth == 0) return WalkStep::enter;
    const std::string& parent_comparison = folders_[depth - 1];

    switch (entry.kind()) {
      case platform::EntryKind::directory:
        return visit_directory(entry, parent_comparison);
      case platform::EntryKind::file:
        visit_file(entry, parent_comparison);
        return WalkStep::skip;
      default:
        return WalkStep::skip;  // links and special files
    }
  }

  void failed(platform::NativeStringView path, const platform::OsError& error) override {
    if (warnings_.size() < kWarningCap) {
      warnings_.push_back("部分目录无法读取：" + io_error_text(path, error));
    }
  }

 private:
  std::optional<RuleMatch> classify_root(const fs::path& root, const std::string& comparison) {
    if (!root.has_relative_path())
      return classify_listed_directory({comparison, {}, {}, {}}, temp_);
    const fs::path parent = root.parent_path();
    const std::string parent_comparison = comparison_form(parent);
    return classify_listed_directory(
        {comparison, root.filename().native(), parent.native(), parent_comparison}, temp_);
  }

  WalkStep visit_directory(const WalkEntry& entry, const std::string& parent_comparison) {
    if (is_git_folder(entry.name())) return WalkStep::skip;
    std::string comparison =
        child_comparison_form(parent_comparison, platform::native_name_text(entry.name()));
    if (protection_.protects(std::string_view(comparison))) return WalkStep::skip;
    const auto match = classify_listed_directory(
        {comparison, entry.name(), entry.parent(), parent_comparison}, temp_);
    if (match) {
      add_finding(fs::path(entry.path()), *match);
      return WalkStep::skip;
    }
    if (folders_.size() <= entry.depth()) folders_.resize(entry.depth() + 1);
    folders_[entry.depth()] = std::move(comparison);
    return WalkStep::enter;
  }

  void visit_file(const WalkEntry& entry, const std::string& parent_comparison) {
    const auto& metadata = entry.metadata();
    if (!metadata) return;
    const auto match =
        classify_listed_file({*metadata, entry.name(), parent_comparison}, temp_, now_utc());
    if (!match) return;
    add_finding(fs::path(entry.path()), *match);
  }

  // Each entry becomes a finding once; names that differ only in case are different entries
  // where the platform says so.
  void add_finding(const fs::path& path, const RuleMatch& match) {
    if (!seen_.insert(path_identity_key(platform::path_text(path))).second) return;
    if (auto finding = make_finding(path, match)) findings_.push_back(std::move(*finding));
  }

  const ProtectedPaths& protection_;
  UserTempFolder temp_;
  ProgressReporter progress_;
  std::uint64_t entries_ = 0;
  std::uint64_t root_entries_ = 0;
  std::uint64_t index_ = 0;
  std::string root_text_;
  std::vector<std::string> folders_;  // comparison forms of the folders being walked, by depth
  std::unordered_set<std::string> seen_;
  std::vector<ScanArtifact> findings_;
  std::vector<std::string> warnings_;
};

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
    return a.lowered_path < b.lowered_path;  // std::string compares bytes as unsigned char
  });
  findings.clear();
  for (auto& item : keyed) findings.push_back(std::move(item.artifact));
}

}  // namespace

std::optional<ScanArtifact> make_finding(const fs::path& path, const RuleMatch& rule) {
  const Measurement measured = measure_path(path);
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
                      rule.selectedByDefault};
}

ScanReport run_scan(const std::vector<std::string>& paths, const fs::path& quarantine_folder,
                    const ProgressSink& sink) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> warnings;
  const ProtectedPaths protection(canonical_form(quarantine_folder));
  const auto roots = resolve_roots(paths, protection, warnings);

  Scan scan(protection, sink, roots.size());
  scan.warnings() = std::move(warnings);
  scan.progress().preparing();
  for (std::size_t i = 0; i < roots.size(); ++i) scan.scan_root(i, roots[i]);
  scan.progress().summarising(scan.entries());

  ScanReport report;
  report.artifacts = std::move(scan.findings());
  sort_findings(report.artifacts);
  for (const auto& artifact : report.artifacts) {
    report.totalSizeBytes = saturating_add(report.totalSizeBytes, artifact.sizeBytes);
  }
  report.rootsScanned = roots.size();
  report.scannedEntries = scan.entries();
  report.warnings = std::move(scan.warnings());
  scan.progress().finished(scan.entries());
  report.durationMs =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
  return report;
}

ProgressSink host_progress_sink(const HostHandle& host) {
  return [host](const ScanProgress& progress) { host.emit(kScanProgressEvent, Json(progress)); };
}

}  // namespace corvell
