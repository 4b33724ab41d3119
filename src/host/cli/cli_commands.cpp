// The subcommands of corvell-cli. Every one is answered by the command table (through
// CommandClient); what is added here is only choosing, asking, and writing for people.

#include "host/cli/cli_commands.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <set>

#include "common/saturating.h"
#include "common/time_text.h"
#include "host/cli/command_client.h"
#include "host/cli/size_text.h"
#include "host/cli/terminal_output.h"
#include "host/quarantine_commands.h"
#include "host/settings_commands.h"
#include "platform/environment.h"
#include "platform/terminal.h"
#include "quarantine/purge_items.h"

namespace corvell::cli {
namespace {

constexpr std::string_view kPrefix = "corvell-cli：";

// Everything one run writes with, and its way into the back end.
class Context {
 public:
  // Members are initialised in the order of their declaration, and that order matters: the error
  // style must exist before the progress line takes it, and the progress line before the client
  // does. The invocation is kept by reference, so it has to outlive the context.
  explicit Context(const Invocation& invocation)
      : invocation_(invocation),
        out_style_(colour_for(platform::StandardStream::output)),
        err_style_(colour_for(platform::StandardStream::error)),
        progress_(platform::is_terminal(platform::StandardStream::error), err_style_),
        client_(progress_) {}

  const Invocation& invocation() const { return invocation_; }
  const Style& out_style() const { return out_style_; }
  const Style& err_style() const { return err_style_; }
  ProgressLine& progress() { return progress_; }
  CommandClient& client() { return client_; }

  // Where a listing for people goes: standard output, or standard error when standard output
  // carries the JSON answer.
  std::ostream& people() const { return invocation_.json ? std::cerr : std::cout; }
  // Must follow the same choice as `people()`, or colour would be decided by the terminal state of
  // a stream other than the one written to.
  const Style& people_style() const { return invocation_.json ? err_style_ : out_style_; }

  // A command's answer, read back into values (a large scan answer arrives pre-rendered) unless
  // `raw` wants it as it came, to be written out unchanged.
  CommandResult call(std::string_view command, const Json& request,
                     OnInterrupt on_interrupt = OnInterrupt::cancel, const std::string& status = {},
                     bool raw = false) {
    auto result = client_.call(command, request, on_interrupt, status);
    // Cleared on failure as well as success, so neither an error message nor a table lands on a
    // leftover status line.
    progress_.clear();
    if (!result || raw) return result;
    // Rendering the answer and parsing it again turns pre-rendered parts into ordinary values that
    // can be searched and looped over. This costs a second pass over the whole answer, which `raw`
    // avoids.
    auto parsed = json::parse_strict(json::render_compact(*result));
    if (!parsed) return std::unexpected(parsed.error());
    return std::move(*parsed);
  }

 private:
  static bool colour_for(platform::StandardStream stream) {
    // Each stream is judged on its own: with standard output sent to a file, messages on a
    // terminal's standard error keep their colour.
    return platform::is_terminal(stream) && !platform::environment_variable("NO_COLOR");
  }

  const Invocation& invocation_;
  Style out_style_;
  Style err_style_;
  ProgressLine progress_;
  CommandClient client_;
};

// Returns the failure status, so a caller can print the message and leave in one `return`
// statement.
int fail(const std::string& text) {
  std::cerr << kPrefix << text << "\n";
  return kExitFailure;
}

int usage(const Invocation& invocation, const std::string& message) {
  std::cerr << usage_error(invocation, message).err;
  return kExitUsage;
}

void print_json(const Json& value) {
  json::write_compact(value, std::cout);
  // The flush puts the whole answer out before any later message on standard error.
  std::cout << "\n" << std::flush;
}

// A missing member and one that is not a string both read as empty text, so callers can use
// optional fields without checking first.
std::string text_of(const Json& value, const char* member) {
  const auto found = value.find(member);
  return found != value.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only unsigned integers count. A missing, negative or fractional value reads as 0, so callers
// cannot tell it from a real zero.
std::uint64_t number_of(const Json& value, const char* member) {
  const auto found = value.find(member);
  return found != value.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
}

Colour risk_colour(const std::string& risk) {
  if (risk == "low") return Colour::green;
  if (risk == "medium") return Colour::yellow;
  if (risk == "high") return Colour::red;
  return Colour::none;
}

// A table for people: columns padded to their widest cell; the last column is not padded.
class Table {
 public:
  // The header becomes the first row and fixes the number of columns. Later rows must not have
  // more cells than it, because widths and alignment are indexed by column without a check.
  explicit Table(std::vector<std::string> header, std::vector<bool> right_aligned = {})
      : right_(std::move(right_aligned)) {
    // Done before the header is moved into the rows, since its size can no longer be relied on
    // afterwards. Columns without a given alignment become left-aligned.
    right_.resize(header.size(), false);
    rows_.push_back({std::move(header), {}});
  }
  void add(std::vector<std::string> cells, std::vector<Colour> colours = {}) {
    // A short colour list is filled up with none, so the quarantine listing can pass a single
    // colour to dim just its ID column.
    colours.resize(cells.size(), Colour::none);
    rows_.push_back({std::move(cells), std::move(colours)});
  }
  void print(std::ostream& out, const Style& style) const {
    // Two passes are needed: the first line cannot be padded until the widest cell of each column
    // is known.
    std::vector<std::size_t> widths(rows_.front().cells.size(), 0);
    for (const auto& row : rows_) {
      for (std::size_t i = 0; i < row.cells.size(); ++i) {
        // Measured as display width, not bytes, because cells hold Chinese text, where the two
        // differ.
        widths[i] = std::max(widths[i], display_width(row.cells[i]));
      }
    }
    bool header = true;
    for (const auto& row : rows_) {
      std::string line;
      for (std::size_t i = 0; i < row.cells.size(); ++i) {
        const bool last = i + 1 == row.cells.size();
        // A right-aligned last column is still padded on its left; a left-aligned one is written
        // as it is, which avoids trailing spaces.
        std::string cell = right_[i] ? pad_left(row.cells[i], widths[i])
                           : last    ? row.cells[i]
                                     : pad_right(row.cells[i], widths[i]);
        // Cells are painted after padding, so whatever the style adds to the text does not count
        // towards the column width.
        if (header) {
          cell = style.paint(cell, Colour::bold);
        } else if (!row.colours.empty()) {
          cell = style.paint(cell, row.colours[i]);
        }
        line += cell;
        if (!last) line += "  ";
      }
      out << line << "\n";
      header = false;
    }
  }

 private:
  struct Row {
    std::vector<std::string> cells;
    std::vector<Colour> colours;
  };
  std::vector<bool> right_;
  std::vector<Row> rows_;
};

// ---- locations ----

void print_warnings(const Context& context, const Json& report);

// The catalog; what it says about itself (custom paths left out, and why) goes to standard
// error. With --json the list alone: get_scan_locations's answer.
int run_locations(Context& context) {
  auto answer = context.call("get_scan_catalog", nullptr);
  if (!answer) return fail(answer.error());
  const Json& locations = answer->at("locations");
  if (context.invocation().json) {
    print_json(locations);
    print_warnings(context, *answer);
    return kExitSuccess;
  }
  Table table({"名称", "类别", "默认勾选", "路径"});
  for (const auto& location : locations) {
    const bool ticked = location.value("defaultSelected", false);
    table.add({text_of(location, "label"), text_of(location, "kind"), ticked ? "是" : "否",
               text_of(location, "path")},
              {Colour::none, Colour::dim, ticked ? Colour::green : Colour::dim, Colour::none});
  }
  table.print(std::cout, context.out_style());
  print_warnings(context, *answer);
  return kExitSuccess;
}

// ---- scan and clean ----

bool has_filters(const Invocation& invocation) {
  // Tests whether an option was given, not its value, so a minimum size of 0 counts as a filter.
  // For `clean` that matters: it then takes all findings that match instead of the default
  // selection.
  return invocation.min_size || invocation.older_than || !invocation.categories.empty() ||
         !invocation.risks.empty();
}

// Every filter given must hold, while within the category or risk list one match is enough. An
// empty list accepts anything, so with no filters each finding matches.
bool matches(const Invocation& invocation, const Json& artifact) {
  if (invocation.min_size && number_of(artifact, "sizeBytes") < *invocation.min_size) return false;
  if (invocation.older_than) {
    const auto age = artifact.find("ageDays");
    // A finding without a whole-number age fails the age filter, so an unknown age never passes
    // for an old one. The limit itself is included: with a limit of 30, an age of 30 days matches.
    if (age == artifact.end() || !age->is_number_integer() ||
        age->get<std::int64_t>() < static_cast<std::int64_t>(*invocation.older_than)) {
      return false;
    }
  }
  const auto in = [](const std::vector<std::string>& list, const std::string& value) {
    return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
  };
  return in(invocation.categories, text_of(artifact, "category")) &&
         in(invocation.risks, text_of(artifact, "risk"));
}

// The report with only the findings `keep` accepts, its totals summed again.
template <class Keep>
Json report_with(const Json& report, Keep keep) {
  // Starting from a full copy keeps the other members, such as the warnings and the failure text,
  // in the filtered report.
  Json kept = report;
  Json artifacts = Json::array();
  std::uint64_t total = 0;
  std::uint64_t allocated = 0;
  for (const auto& artifact : report.at("artifacts")) {
    if (!keep(artifact)) continue;
    total = saturating_add(total, number_of(artifact, "sizeBytes"));
    allocated = saturating_add(allocated, number_of(artifact, "allocatedBytes"));
    artifacts.push_back(artifact);
  }
  kept["artifacts"] = std::move(artifacts);
  kept["totalSizeBytes"] = total;
  // Written only if the report already had this total, so filtering adds no member that the
  // unfiltered answer lacks.
  if (kept.contains("totalAllocatedBytes")) kept["totalAllocatedBytes"] = allocated;
  return kept;
}

// The folders to scan: those given, else the catalog's default ones (every one with --all).
std::expected<std::vector<std::string>, std::string> scan_paths(Context& context) {
  const auto& invocation = context.invocation();
  // Paths given explicitly win, and the catalog is then not asked for at all, even with --all.
  if (!invocation.paths.empty()) return invocation.paths;
  auto catalog = context.call("get_scan_locations", nullptr);
  if (!catalog) return std::unexpected(catalog.error());
  std::vector<std::string> paths;
  for (const auto& location : *catalog) {
    if (invocation.all || location.value("defaultSelected", false)) {
      paths.push_back(text_of(location, "path"));
    }
  }
  // May be empty if no location is selected by default; that is not an error here, and the scan is
  // still requested with an empty list.
  return paths;
}

std::expected<Json, std::string> scan(Context& context, bool raw_answer_wanted) {
  auto paths = scan_paths(context);
  if (!paths) return std::unexpected(paths.error());
  auto answer = context.call("scan_artifacts", Json{{"paths", *paths}}, OnInterrupt::cancel,
                             "准备扫描…", raw_answer_wanted);
  if (!answer) return std::unexpected(answer.error());
  return std::move(*answer);
}

std::string age_text(const Json& artifact) {
  const auto age = artifact.find("ageDays");
  if (age == artifact.end() || !age->is_number_integer()) return "-";
  return std::to_string(age->get<std::int64_t>()) + " 天";
}

// The name of the project a finding or a quarantined item belongs to, or "-".
std::string project_text(const Json& item) {
  const auto project = item.find("project");
  if (project == item.end() || !project->is_object()) return "-";
  const auto name = text_of(*project, "name");
  return name.empty() ? "-" : name;
}

// The findings by size, largest first, then the totals per category.
void print_findings(std::ostream& out, const Style& style, const Json& report) {
  // Sorts pointers into the report instead of copying findings, so the report must stay unchanged
  // while they are in use.
  std::vector<const Json*> findings;
  for (const auto& artifact : report.at("artifacts")) findings.push_back(&artifact);
  // The stable sort keeps findings of equal size in the order of the report.
  std::stable_sort(findings.begin(), findings.end(), [](const Json* a, const Json* b) {
    return number_of(*a, "sizeBytes") > number_of(*b, "sizeBytes");
  });
  if (findings.empty()) {
    out << "没有发现可回收的项目。\n";
    return;
  }
  Table table({"大小", "类别", "风险", "未修改", "项目", "路径"},
              {true, false, false, true, false, false});
  // Holds the item count and the byte sum for each category. The map is ordered, so the totals
  // table lists categories by the byte order of their names, not by size.
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> per_category;
  for (const auto* artifact : findings) {
    const auto risk = text_of(*artifact, "risk");
    const auto category = text_of(*artifact, "category");
    table.add(
        {format_size(number_of(*artifact, "sizeBytes")), category, risk, age_text(*artifact),
         project_text(*artifact), text_of(*artifact, "path")},
        {Colour::none, Colour::none, risk_colour(risk), Colour::dim, Colour::none, Colour::none});
    auto& sum = per_category[category];
    sum.first += 1;
    sum.second = saturating_add(sum.second, number_of(*artifact, "sizeBytes"));
  }
  table.print(out, style);
  out << "\n";
  Table totals({"类别", "项数", "合计"}, {false, true, true});
  for (const auto& [category, sum] : per_category) {
    totals.add({category, std::to_string(sum.first), format_size(sum.second)});
  }
  // The overall size is taken from the report and not summed here, so the report passed in must
  // carry a total that fits its findings. Both callers ensure this by building it with
  // `report_with`.
  totals.add(
      {"共计", std::to_string(findings.size()), format_size(number_of(report, "totalSizeBytes"))},
      {Colour::bold, Colour::bold, Colour::bold});
  totals.print(out, style);
}

void print_warnings(const Context& context, const Json& report) {
  const auto warnings = report.find("warnings");
  if (warnings == report.end()) return;
  for (const auto& warning : *warnings) {
    std::cerr << context.err_style().paint("警告：", Colour::yellow) << warning.get<std::string>()
              << "\n";
  }
}

// Tells on standard error why a scan stopped before its last root and which roots it did not
// finish; true when it did.
bool report_scan_failure(const Context& context, const Json& report) {
  const auto failure = report.find("failure");
  // An absent or null failure means the scan was not cut short, and nothing is printed.
  if (failure == report.end() || !failure->is_string()) return false;
  std::cerr << context.err_style().paint("扫描未完成：", Colour::red) << failure->get<std::string>()
            << "\n";
  if (const auto roots = report.find("unfinishedRoots"); roots != report.end()) {
    for (const auto& root : *roots) std::cerr << "未扫描完：" << root.get<std::string>() << "\n";
  }
  return true;
}

int run_scan(Context& context) {
  const auto& invocation = context.invocation();
  const bool filtered = has_filters(invocation);
  // JSON without filters takes the answer as it arrives and skips the second parse. After that
  // only its top-level failure members are read, not the findings.
  auto report = scan(context, invocation.json && !filtered);
  if (!report) return fail(report.error());
  if (invocation.json) {
    print_json(
        filtered ? report_with(*report,
                               [&](const Json& artifact) { return matches(invocation, artifact); })
                 : *report);
    // Whatever was found is printed even if the scan stopped early; the exit status tells a script
    // that the result is partial.
    return report_scan_failure(context, *report) ? kExitFailure : kExitSuccess;
  }
  // Without filters this keeps all findings, and only the totals are summed again.
  const auto shown =
      report_with(*report, [&](const Json& artifact) { return matches(invocation, artifact); });
  print_findings(std::cout, context.out_style(), shown);
  print_warnings(context, *report);
  return report_scan_failure(context, *report) ? kExitFailure : kExitSuccess;
}

// Asks on the terminal; true for yes. Without a terminal nothing is asked: the caller refuses.
bool confirm(const std::string& question) {
  // Asked on standard error, so the question stays visible when standard output is redirected and
  // does not mix with a JSON answer.
  std::cerr << question << " [y/N] " << std::flush;
  std::string reply;
  // End of input counts as no.
  if (!std::getline(std::cin, reply)) return false;
  // Anything else, including an empty line, is a no, matching the capital N in the prompt.
  return reply == "y" || reply == "Y" || reply == "yes" || reply == "YES" || reply == "是";
}

// Prints each outcome of an operation report (failures on standard error with their texts) and
// a summary; the exit status follows from it.
int report_outcomes(Context& context, const Json& report, std::size_t asked, const char* done) {
  const auto& invocation = context.invocation();
  auto& out = context.people();
  const auto& style = context.people_style();
  for (const auto& item : report.at("items")) {
    const auto target = text_of(item, "target");
    const auto message = text_of(item, "message");
    if (item.value("success", false)) {
      // With JSON the successes appear only in the report itself, while failures are still named
      // on standard error.
      if (!invocation.json) out << style.paint("✓ ", Colour::green) << target << "\n";
    } else {
      std::cerr << context.err_style().paint("✗ ", Colour::red) << target << "：" << message
                << "\n";
    }
  }
  const auto succeeded = number_of(report, "succeeded");
  const auto failed = number_of(report, "failed");
  if (invocation.json) {
    print_json(report);
  } else {
    out << done << " " << succeeded << " 项";
    // The size is left out when the report has no reclaimed bytes or gives zero.
    if (number_of(report, "reclaimedBytes") > 0) {
      out << "，共 " << format_size(number_of(report, "reclaimedBytes"));
    }
    if (failed > 0) out << "；失败 " << failed << " 项";
    out << "。\n";
  }
  // Checked after the report is written, so finished items are shown even for an interrupted run.
  // Interruption outranks single failures in the exit status. `asked` must be the number of items
  // sent: with 10 asked and 4 reported, 6 are named as not handled.
  if (context.client().stopped()) {
    const auto handled = report.at("items").size();
    std::cerr << "已中断：处理了 " << handled << " 项，其余 " << (asked - handled)
              << " 项未处理。\n";
    return kExitInterrupted;
  }
  return failed > 0 ? kExitFailure : kExitSuccess;
}

int run_clean(Context& context) {
  const auto& invocation = context.invocation();
  // Refused before the scan starts, since without a terminal the question after it could not be
  // answered. A dry run and --yes ask nothing and go ahead.
  if (!invocation.dry_run && !invocation.yes &&
      !platform::is_terminal(platform::StandardStream::input)) {
    return usage(invocation, "没有终端可以询问：要移动，请加上 --yes（或用 --dry-run 只列出）");
  }
  auto report = scan(context, false);
  if (!report) return fail(report.error());
  const bool filtered = has_filters(invocation);
  const auto chosen = report_with(*report, [&](const Json& artifact) {
    // Filters replace the default selection instead of narrowing it: with only a category given,
    // findings of that category are taken even if they are not selected by default.
    return filtered ? matches(invocation, artifact) : artifact.value("selectedByDefault", false);
  });
  print_warnings(context, *report);
  // Reported at once but acted on further down, because a dry run still lists what an incomplete
  // scan found.
  const bool incomplete = report_scan_failure(context, *report);
  if (invocation.dry_run) {
    if (invocation.json) {
      print_json(chosen);
    } else {
      print_findings(std::cout, context.out_style(), chosen);
      if (!chosen.at("artifacts").empty()) std::cout << "（预演：没有移动任何项目）\n";
    }
    return incomplete ? kExitFailure : kExitSuccess;
  }
  // An incomplete scan ends here, before any question or move, and --yes does not change that.
  if (incomplete) {
    std::cerr << "扫描未完成，没有移动任何项目。\n";
    return kExitFailure;
  }
  std::vector<std::string> paths;
  for (const auto& artifact : chosen.at("artifacts")) paths.push_back(text_of(artifact, "path"));
  // With nothing chosen, the list and the question are skipped, but the command still runs with an
  // empty list, so the summary or JSON answer comes out the same way as usual.
  if (!paths.empty()) {
    // With --json this list goes to standard error, which leaves the operation report as the only
    // text on standard output.
    print_findings(context.people(), context.people_style(), chosen);
    if (!invocation.yes && !confirm("将把以上 " + std::to_string(paths.size()) + " 项（共 " +
                                    format_size(number_of(chosen, "totalSizeBytes")) +
                                    "）移入隔离区，之后可用 restore 恢复。继续吗？")) {
      std::cerr << "已取消，没有移动任何项目。\n";
      return kExitFailure;
    }
  }
  // Unlike the scan, which is called with `cancel`, this uses `finish_item`; `report_outcomes`
  // later asks the client whether it was stopped and counts what was left.
  auto moved = context.call("quarantine_items", Json{{"paths", paths}}, OnInterrupt::finish_item,
                            "正在移入隔离区：" + std::to_string(paths.size()) + " 项…");
  if (!moved) return fail(moved.error());
  return report_outcomes(context, *moved, paths.size(), "已移入隔离区");
}

// ---- quarantine, restore, purge ----

std::string time_text(const std::string& rfc3339) {
  // Keeps the first 19 characters, up to the seconds: "2024-05-01T08:30:00.125+00:00" becomes
  // "2024-05-01 08:30:00 UTC". The offset is dropped unread, so the input must already be in UTC.
  // A shorter text gets no "UTC", and an empty one stays empty.
  std::string text = rfc3339.substr(0, 19);
  if (text.size() > 10) text[10] = ' ';
  return text + (rfc3339.size() >= 19 ? " UTC" : "");
}

int run_quarantine(Context& context) {
  auto answer = context.call("list_quarantine", nullptr);
  if (!answer) return fail(answer.error());
  // Handled before the check for an empty list, so a script gets JSON in that case too, not a
  // sentence.
  if (context.invocation().json) {
    print_json(*answer);
    return kExitSuccess;
  }
  if (answer->empty()) {
    std::cout << "隔离区是空的。\n";
    return kExitSuccess;
  }
  // The volume of each item is shown once items lie on more than one.
  std::set<std::string> volumes;
  for (const auto& entry : *answer) volumes.insert(text_of(entry, "volume"));
  const bool by_volume = volumes.size() > 1;
  std::vector<std::string> headers{"ID", "移入时间", "大小", "类别", "项目"};
  std::vector<bool> right{false, false, true, false, false};
  // The header, the alignment and each row must gain this column at the same place, before the
  // original path; otherwise the cells would stand under the wrong headings.
  if (by_volume) {
    headers.emplace_back("磁盘");
    right.push_back(false);
  }
  headers.emplace_back("原位置");
  right.push_back(false);
  Table table(std::move(headers), std::move(right));
  std::uint64_t total = 0;
  for (const auto& entry : *answer) {
    std::vector<std::string> row{text_of(entry, "id"), time_text(text_of(entry, "quarantinedAt")),
                                 format_size(number_of(entry, "sizeBytes")),
                                 text_of(entry, "category"), project_text(entry)};
    if (by_volume) row.push_back(text_of(entry, "volume"));
    row.push_back(text_of(entry, "originalPath"));
    table.add(std::move(row), {Colour::dim});
    total = saturating_add(total, number_of(entry, "sizeBytes"));
  }
  table.print(std::cout, context.out_style());
  std::cout << "\n共 " << answer->size() << " 项，" << format_size(total) << "。\n";
  return kExitSuccess;
}

int run_restore(Context& context) {
  const auto& invocation = context.invocation();
  if (invocation.ids.empty() && !invocation.all) {
    return usage(invocation, "请给出要恢复的隔离项 ID，或用 --all 恢复全部");
  }
  std::vector<std::string> ids = invocation.ids;
  if (invocation.all) {
    // The IDs come from a fresh listing; if that fails, the command ends before anything is
    // restored.
    auto listed = context.call("list_quarantine", nullptr);
    if (!listed) return fail(listed.error());
    for (const auto& entry : *listed) ids.push_back(text_of(entry, "id"));
  }
  auto restored = context.call("restore_items", Json{{"ids", ids}}, OnInterrupt::finish_item,
                               "正在恢复：" + std::to_string(ids.size()) + " 项…");
  // Only a failure of the command as a whole ends here. Items that fail one by one are part of the
  // report and are counted by `report_outcomes`.
  if (!restored) return fail(restored.error());
  // The emptied item folders are deleted now rather than left for a later operation.
  delete_all_leftovers(context.client().host());
  return report_outcomes(context, *restored, ids.size(), "已恢复");
}

int run_purge(Context& context) {
  const auto& invocation = context.invocation();
  // Some choice is required: a bare `purge` is a usage error and does not mean everything.
  if (invocation.ids.empty() && !invocation.all && !invocation.older_than && !invocation.expired) {
    return usage(invocation,
                 "请给出要删除的隔离项 ID，或用 --older-than 天数、--expired 或 --all 选择");
  }
  if (!invocation.yes && !platform::is_terminal(platform::StandardStream::input)) {
    return usage(invocation, "没有终端可以询问：要永久删除，请加上 --yes");
  }
  std::vector<std::string> ids = invocation.ids;
  std::uint64_t bytes = 0;
  // Explicit IDs win: age, expiry and --all are then not looked at, and nothing is listed. `bytes`
  // stays 0 in that case, so the question below names no size.
  if (ids.empty()) {
    std::optional<std::uint64_t> days = invocation.older_than;
    // The retention period from the settings replaces any age given. With --all alone, `days`
    // stays unset and no item is left out for its age.
    if (invocation.expired) {
      auto settings = load_settings(context.client().host());
      if (!settings) return fail(settings.error());
      days = settings->retentionDays;
    }
    auto listed = context.call("list_quarantine", nullptr);
    if (!listed) return fail(listed.error());
    // Record times are texts of one form, so comparing them as bytes orders them by time.
    const std::string cutoff =
        days ? rfc3339_utc(now_utc() - std::chrono::days(static_cast<std::int64_t>(*days)))
             : std::string();
    for (const auto& entry : *listed) {
      // Items later than the cutoff are kept. With 30 days and a clock at noon on 31 May, the
      // cutoff is noon on 1 May: an item from 2 May stays, one from 30 April is chosen.
      if (days && text_of(entry, "quarantinedAt") > cutoff) continue;
      ids.push_back(text_of(entry, "id"));
      bytes = saturating_add(bytes, number_of(entry, "sizeBytes"));
    }
  }
  // An empty selection needs no question; the request is still sent, with no IDs.
  if (!ids.empty() && !invocation.yes) {
    std::string question = "将永久删除 " + std::to_string(ids.size()) + " 项";
    if (bytes > 0) question += "（共 " + format_size(bytes) + "）";
    if (!confirm(question + "，删除后无法恢复。继续吗？")) {
      std::cerr << "已取消，没有删除任何项目。\n";
      return kExitFailure;
    }
  }
  auto purged = context.call("purge_items", Json{{"ids", ids}}, OnInterrupt::finish_item,
                             "正在永久删除：" + std::to_string(ids.size()) + " 项…");
  if (!purged) return fail(purged.error());
  return report_outcomes(context, *purged, ids.size(), "已永久删除");
}

int run_disk(Context& context) {
  auto answer = context.call("get_system_snapshot", nullptr);
  if (!answer) return fail(answer.error());
  if (context.invocation().json) {
    print_json(*answer);
    return kExitSuccess;
  }
  const auto total = number_of(*answer, "totalBytes");
  const auto available = number_of(*answer, "availableBytes");
  Table table({"系统盘", "容量", "可用", "已用", "隔离区占用"}, {false, true, true, true, true});
  // Rounded down: 500 total and 125 available give 375 * 100 / 500 = 75%. The `min` keeps the
  // unsigned subtraction from wrapping if more is available than the total, and a total of 0 shows
  // "-" instead of dividing by zero.
  const auto used_percent =
      total > 0 ? std::to_string((total - std::min(total, available)) * 100 / total) + "%" : "-";
  table.add({text_of(*answer, "driveName"), format_size(total), format_size(available),
             used_percent, format_size(number_of(*answer, "quarantineBytes"))});
  table.print(std::cout, context.out_style());
  // The quarantine's share of each volume that holds items.
  const auto volumes = answer->find("quarantineVolumes");
  // The list may be absent or empty; the second table is then left out.
  if (volumes != answer->end() && volumes->is_array() && !volumes->empty()) {
    Table per_volume({"隔离区所在磁盘", "项数", "占用"}, {false, true, true});
    for (const auto& volume : *volumes) {
      per_volume.add({text_of(volume, "volume"), std::to_string(number_of(volume, "items")),
                      format_size(number_of(volume, "bytes"))});
    }
    std::cout << "\n";
    per_volume.print(std::cout, context.out_style());
  }
  if (const auto offline = number_of(*answer, "quarantineOfflineItems"); offline > 0) {
    std::cout << "\n" << offline << " 项位于未连接的磁盘\n";
  }
  return kExitSuccess;
}

int run_completion(const Invocation& invocation) {
  auto script = completion_script(invocation.shell);
  if (!script) return usage(invocation, script.error());
  std::cout << *script;
  return kExitSuccess;
}

}  // namespace

int run_invocation(const Invocation& invocation) {
  // Handled before the context is built, since printing a script needs neither the client nor the
  // progress line.
  if (invocation.command == "completion") return run_completion(invocation);
  Context context(invocation);
  const auto& command = invocation.command;
  if (command == "locations") return run_locations(context);
  if (command == "scan") return run_scan(context);
  if (command == "clean") return run_clean(context);
  if (command == "quarantine") return run_quarantine(context);
  if (command == "restore") return run_restore(context);
  if (command == "purge") return run_purge(context);
  if (command == "disk") return run_disk(context);
  // Reached for a name that the chain above does not know, and answered as a usage error.
  return usage(invocation, "未知的子命令：" + command);
}

int run_cli(const std::vector<std::string>& arguments) {
  auto parsed = parse_arguments(arguments);
  // Parsing can end the run by itself; it then supplies the text for both streams and the exit
  // status, and no command is started.
  if (auto* end = std::get_if<ParseEnd>(&parsed)) {
    std::cout << end->out;
    std::cerr << end->err;
    return end->status;
  }
  // Reading an answer of an unexpected shape can throw, for example where a required member is
  // missing. Caught here, it becomes an ordinary error message and the failure status.
  try {
    return run_invocation(std::get<Invocation>(parsed));
  } catch (const std::exception& error) {
    return fail(std::string("命令执行异常：") + error.what());
  }
}

}  // namespace corvell::cli
