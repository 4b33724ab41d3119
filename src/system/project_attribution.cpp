/*
 * Finds the development project around a build or install folder and describes it by name, kind,
 * last activity and the command that brings the folder back. ProjectResolver::resolve maps the
 * rule to a family, climbs from the folder's parent to the nearest project marker, then gathers
 * the details from markers, file times and the git repository. The costly answers are kept in the
 * OnceMap members of State, so many findings in one project share the same disk reads. An answer
 * stays as first computed for the resolver's whole life.
 */
#include "system/project_attribution.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "common/time_text.h"
#include "common/unicode.h"
#include "platform/directory_reader.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "system/path_comparison.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using platform::FileTime;
using platform::NativeString;

constexpr std::uint64_t kMarkerReadLimit = 1 << 20;   // a marker larger than this is not read
constexpr std::uint64_t kHeadLogReadLimit = 8 << 20;  // a longer log counts by its own time
constexpr std::uint64_t kGitLinkReadLimit = 4096;     // a ".git" file naming the repository
constexpr unsigned kLockSearchLevels = 3;             // workspace roots above a project
constexpr unsigned kRepositorySearchLevels = 12;      // folders searched for ".git"
constexpr std::size_t kRefEntryLimit = 1000;          // refs read at most

// Project markers stay in the low 16 bits and lock files above them, because kAnyProjectMarker
// selects the first group by mask. A project marker placed above bit 15 would not make a folder a
// project.
enum Marker : std::uint32_t {
  kPackageJson = 1u << 0,
  kCargoToml = 1u << 1,
  kPyproject = 1u << 2,
  kRequirements = 1u << 3,
  kSetupPy = 1u << 4,
  kPipfile = 1u << 5,
  kGoMod = 1u << 6,
  kCsproj = 1u << 7,
  kSln = 1u << 8,
  kPom = 1u << 9,
  kGradle = 1u << 10,
  kGradleKts = 1u << 11,
  kCMakeLists = 1u << 12,
  kComposer = 1u << 13,
  kGemfile = 1u << 14,
  // Lock files.
  kPackageLock = 1u << 16,
  kShrinkwrap = 1u << 17,
  kPnpmLock = 1u << 18,
  kYarnLock = 1u << 19,
  kBunLock = 1u << 20,
  kCargoLock = 1u << 21,
  kUvLock = 1u << 22,
  kPoetryLock = 1u << 23,
  kPipfileLock = 1u << 24,
};

// Names must match exactly, letter case included. The .csproj and .sln bits have no entry because
// list_folder recognises them by their ending, and two file names share kBunLock.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 23> kMarkerNames{{
    {"package.json", kPackageJson},
    {"Cargo.toml", kCargoToml},
    {"pyproject.toml", kPyproject},
    {"requirements.txt", kRequirements},
    {"setup.py", kSetupPy},
    {"Pipfile", kPipfile},
    {"go.mod", kGoMod},
    {"pom.xml", kPom},
    {"build.gradle", kGradle},
    {"build.gradle.kts", kGradleKts},
    {"CMakeLists.txt", kCMakeLists},
    {"composer.json", kComposer},
    {"Gemfile", kGemfile},
    {"package-lock.json", kPackageLock},
    {"npm-shrinkwrap.json", kShrinkwrap},
    {"pnpm-lock.yaml", kPnpmLock},
    {"yarn.lock", kYarnLock},
    {"bun.lockb", kBunLock},
    {"bun.lock", kBunLock},
    {"Cargo.lock", kCargoLock},
    {"uv.lock", kUvLock},
    {"poetry.lock", kPoetryLock},
    {"Pipfile.lock", kPipfileLock},
}};

// The kinds a folder's markers make it, in the order one is chosen when the rule prefers none.
struct KindMarkers {
  std::string_view kind;
  std::uint32_t markers;
};
// Every project marker bit belongs to one of these kinds, so a folder accepted by resolve always
// gets a kind. A new marker needs a place here as well.
constexpr std::array<KindMarkers, 9> kKinds{{
    {"node", kPackageJson},
    {"rust", kCargoToml},
    {"python", kPyproject | kRequirements | kSetupPy | kPipfile},
    {"dotnet", kCsproj | kSln},
    {"go", kGoMod},
    {"java", kPom | kGradle | kGradleKts},
    {"php", kComposer},
    {"ruby", kGemfile},
    {"cmake", kCMakeLists},
}};
// A folder that holds only a lock file is not a project: kCargoLock is bit 21 and falls outside
// this mask.
constexpr std::uint32_t kAnyProjectMarker = 0xffff;

// Folders whose content a build or an install brings back: their files say nothing about when
// the user last worked on the project (lower-cased).
constexpr std::array kRebuildableNames{
    ".git"sv,        "node_modules"sv,  "target"sv,   "bin"sv,     "obj"sv,         "dist"sv,
    "build"sv,       "out"sv,           "venv"sv,     ".venv"sv,   "__pycache__"sv, ".mypy_cache"sv,
    ".ruff_cache"sv, ".pytest_cache"sv, ".next"sv,    ".nuxt"sv,   ".vite"sv,       ".svelte-kit"sv,
    ".turbo"sv,      ".parcel-cache"sv, "coverage"sv, ".gradle"sv, ".tox"sv};

// What a finding's rule says about the project around it.
enum class Family {
  none,            // not a project rule
  node_install,    // node_modules
  python_install,  // a virtual environment
  rust,            // target
  dotnet,          // bin, obj
  cmake,           // a CMake build folder
  output,          // a build output or a tool chain's folder: the project's build
  no_command,      // caches the tools rebuild as they run, reports the tests write again
};

struct RuleFamily {
  Family family;
  std::string_view preferred;  // the kind the rule belongs to, if any
};

// The source alone decides, except for Python, where only the "environment" category counts as an
// install that can be restored. The texts must match the rules' sources exactly; an unknown source
// gives Family::none, for which resolve returns an empty attribution.
RuleFamily family_of(std::string_view category, std::string_view source) {
  if (source == "Node.js") return {Family::node_install, "node"};
  if (source == "Python") {
    if (category == "environment") return {Family::python_install, "python"};
    return {Family::no_command, "python"};
  }
  if (source == "Rust / Tauri") return {Family::rust, "rust"};
  if (source == ".NET") return {Family::dotnet, "dotnet"};
  if (source == "CMake") return {Family::cmake, "cmake"};
  if (source == "Web 工具链") return {Family::output, "node"};
  if (source == "项目构建") return {Family::output, {}};
  if (source == "测试工具") return {Family::no_command, {}};
  return {Family::none, {}};
}

// What one listing of a folder says.
struct FolderFacts {
  std::uint32_t markers = 0;
  std::string dotnet_stem;  // of the first .csproj (else .sln) listed
};

// Cuts at the last dot only, so "My.App.csproj" gives "My.App".
std::string stem_of(std::string_view name) {
  const auto dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// A folder that cannot be opened reports no markers, so a search simply goes on above it. A
// listing that fails midway keeps what was found up to then.
FolderFacts list_folder(const fs::path& folder) {
  FolderFacts facts;
  auto reader = platform::DirectoryReader::open(folder);
  if (!reader) return facts;
  std::string sln_stem;
  while (auto next = reader->next()) {
    if (!*next) break;
    const std::string name = platform::native_name_text((*next)->name);
    if (name.ends_with(".csproj")) {
      // The bit is tested before it is set, so only the first project file listed names the
      // folder.
      if (!(facts.markers & kCsproj)) facts.dotnet_stem = stem_of(name);
      facts.markers |= kCsproj;
      continue;
    }
    if (name.ends_with(".sln")) {
      if (sln_stem.empty()) sln_stem = stem_of(name);
      facts.markers |= kSln;
      continue;
    }
    for (const auto& [marker, bit] : kMarkerNames) {
      if (name == marker) facts.markers |= bit;
    }
  }
  // The solution's name serves only when no project file gave one.
  if (facts.dotnet_stem.empty()) facts.dotnet_stem = std::move(sln_stem);
  return facts;
}

// A missing file, a failed read and a file over the limit all come back as none, so callers need
// just one fallback.
std::optional<std::string> read_text(const fs::path& path, std::uint64_t limit) {
  auto text = platform::read_file(path, limit);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Stripping "\r" lets files with Windows line ends parse like the others. The result points into
// the given text and must not outlive it.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The lines of a text, one at a time.
template <class Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  // The visitor answers false to stop early. It gets each line trimmed, as a view into the text,
  // and a last line without a newline is visited too.
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (!visit(trim(text.substr(0, end)))) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

// A quoted value: "x" or 'x' at the start of the text.
std::optional<std::string> quoted(std::string_view text) {
  if (text.size() < 2 || (text[0] != '"' && text[0] != '\'')) return std::nullopt;
  const auto end = text.find(text[0], 1);
  // An empty pair of quotes counts as no value, so an empty name never replaces the fallback.
  if (end == std::string_view::npos || end == 1) return std::nullopt;
  return std::string(text.substr(1, end - 1));
}

// `name = "…"` in one of the TOML tables `sections`.
std::optional<std::string> toml_name(std::string_view text,
                                     std::initializer_list<std::string_view> sections) {
  std::optional<std::string> found;
  bool inside = false;
  for_each_line(text, [&](std::string_view line) {
    if (line.starts_with('[')) {
      const auto close = line.find(']');
      // For "[tool.poetry]" the header is "tool.poetry". For "[[bin]]" it is "[bin", which matches
      // no wanted section, so an array table also ends the section before it. A header without "]"
      // becomes empty.
      const auto header = trim(line.substr(1, close == std::string_view::npos ? 0 : close - 1));
      inside = std::find(sections.begin(), sections.end(), header) != sections.end();
      return true;
    }
    if (!inside || !line.starts_with("name")) return true;
    auto rest = trim(line.substr(4));
    // Longer keys that merely begin with "name" stop here: "name.workspace = true" leaves
    // ".workspace = true", which does not start with "=".
    if (!rest.starts_with('=')) return true;
    found = quoted(trim(rest.substr(1)));
    // A value that is not a quoted string leaves the search running.
    return !found;
  });
  return found;
}

// Text that does not parse, a root that is not an object, and a name that is missing, empty or not
// a string all give none; resolve then shows the folder's name.
std::optional<std::string> json_name(std::string_view text) {
  auto parsed = json::parse_strict(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto name = parsed->find("name");
  if (name == parsed->end() || !name->is_string()) return std::nullopt;
  auto value = name->get<std::string>();
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> go_module(std::string_view text) {
  std::optional<std::string> found;
  for_each_line(text, [&](std::string_view line) {
    if (!line.starts_with("module ") && !line.starts_with("module\t")) return true;
    // Seven characters cover "module" and the blank after it.
    const auto value = trim(line.substr(7));
    if (auto inner = quoted(value)) {
      found = std::move(inner);
    } else if (!value.empty()) {
      // Cutting at the first blank drops a trailing comment: "module demo/app // note" gives
      // "demo/app".
      found = std::string(value.substr(0, value.find_first_of(" \t")));
    }
    return false;
  });
  return found;
}

std::optional<std::string> pom_artifact(std::string_view text) {
  // The project's own artifactId, not the one of its <parent>.
  std::string rest(text);
  if (const auto open = rest.find("<parent>"); open != std::string::npos) {
    const auto close = rest.find("</parent>", open);
    // The 9 is the length of the closing parent tag, so the whole block goes. A parent's
    // artifactId usually stands before the project's own and would otherwise be found first.
    if (close != std::string::npos) rest.erase(open, close + 9 - open);
  }
  const auto open = rest.find("<artifactId>");
  if (open == std::string::npos) return std::nullopt;
  // The 12 is the length of the opening artifactId tag.
  const auto start = open + 12;
  const auto close = rest.find("</artifactId>", start);
  if (close == std::string::npos) return std::nullopt;
  auto value = trim(std::string_view(rest).substr(start, close - start));
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> cmake_project(std::string_view text) {
  std::optional<std::string> found;
  for_each_line(text, [&](std::string_view line) {
    // CMake command names ignore letter case, so "PROJECT(Demo)" counts. Eight characters are the
    // seven of the word and at least one more, which must lead to the bracket.
    if (line.size() < 8 || to_lower(line.substr(0, 7)) != "project") return true;
    auto rest = trim(line.substr(7));
    if (!rest.starts_with('(')) return true;
    rest = trim(rest.substr(1));
    // For "project(Demo LANGUAGES CXX)" the name ends at the blank and gives "Demo"; for
    // "project(Demo)" it ends at the bracket.
    const auto end = rest.find_first_of(" \t)");
    auto value = rest.substr(0, end);
    if (auto inner = quoted(value)) {
      found = std::move(inner);
    } else if (!value.empty()) {
      found = std::string(value);
    }
    // The first project call ends the search, even when its name is not on the same line.
    return false;
  });
  return found;
}

// The name the kind's marker in `folder` gives the project, if it can be read.
std::optional<std::string> marker_name(const fs::path& folder, std::string_view kind,
                                       const FolderFacts& facts) {
  const auto read = [&](std::string_view name) {
    return read_text(folder / name, kMarkerReadLimit);
  };
  if (kind == "node") {
    if (auto text = read("package.json")) return json_name(*text);
  } else if (kind == "rust") {
    if (auto text = read("Cargo.toml")) return toml_name(*text, {"package"});
  } else if (kind == "python") {
    if (facts.markers & kPyproject) {
      if (auto text = read("pyproject.toml")) return toml_name(*text, {"project", "tool.poetry"});
    }
  } else if (kind == "dotnet") {
    // The name comes from the folder's listing, so no file is opened for this kind.
    if (!facts.dotnet_stem.empty()) return facts.dotnet_stem;
  } else if (kind == "go") {
    if (auto text = read("go.mod")) return go_module(*text);
  } else if (kind == "java") {
    if (facts.markers & kPom) {
      if (auto text = read("pom.xml")) return pom_artifact(*text);
    }
  } else if (kind == "php") {
    if (auto text = read("composer.json")) return json_name(*text);
  } else if (kind == "cmake") {
    if (auto text = read("CMakeLists.txt")) return cmake_project(*text);
  }
  // Ruby, a Gradle build without pom.xml and a Python project without pyproject.toml all end here,
  // as does a marker that cannot be read. The folder's own name is then shown.
  return std::nullopt;
}

// Whether package.json declares a "build" script.
bool has_build_script(const fs::path& folder) {
  auto text = read_text(folder / "package.json", kMarkerReadLimit);
  if (!text) return false;
  auto parsed = json::parse_strict(*text);
  if (!parsed || !parsed->is_object()) return false;
  const auto scripts = parsed->find("scripts");
  return scripts != parsed->end() && scripts->is_object() && scripts->contains("build");
}

// The time of the last entry of a reflog: "<old> <new> Name <mail> <seconds> <zone>\t<message>".
std::optional<FileTime> last_log_time(std::string_view log) {
  std::optional<FileTime> found;
  for_each_line(log, [&](std::string_view line) {
    const auto tab = line.find('\t');
    // The message after the tab is cut off first, so a ">" inside it cannot be taken for the end
    // of the mail address.
    const auto head = line.substr(0, tab);
    const auto mail_end = head.rfind('>');
    if (mail_end == std::string_view::npos) return true;
    auto rest = trim(head.substr(mail_end + 1));
    std::int64_t seconds = 0;
    // Parsing stops at the blank before the zone: "1700000000 +0100" gives 1700000000. The zone
    // can be ignored because git stores the seconds as UTC.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
    if (error == std::errc() && end != rest.data()) {
      // Each readable line overwrites the one before, so the last one wins; git appends new
      // entries at the end. A malformed line leaves the earlier time in place.
      found = FileTime(std::chrono::seconds(seconds));
    }
    return true;
  });
  return found;
}

// A missing time never replaces a known one, so callers can pass in failed lookups unchecked.
void keep_newest(std::optional<FileTime>& newest, const std::optional<FileTime>& time) {
  if (time && (!newest || *time > *newest)) newest = time;
}

std::optional<FileTime> modified_of(const fs::path& path) {
  auto metadata = platform::metadata(path);
  if (!metadata) return std::nullopt;
  return metadata->modified;
}

// The newest time among the files below `folder`, listing at most `limit` entries, breadth
// first; folders that `skip` names are not entered, links are never followed.
template <class Skip>
std::optional<FileTime> newest_file_time(const fs::path& folder, std::size_t limit, Skip&& skip) {
  std::optional<FileTime> newest;
  // Taking folders from the front and adding them at the back reaches files near the top first,
  // which matters when the limit cuts the search short.
  std::deque<fs::path> pending{folder};
  std::size_t listed = 0;
  while (!pending.empty() && listed < limit) {
    const fs::path current = std::move(pending.front());
    pending.pop_front();
    auto reader = platform::DirectoryReader::open(current);
    if (!reader) continue;
    // The limit counts entries of every kind across all folders, not per folder, and so bounds the
    // cost in a huge project. Once it is reached, the result covers only what was listed so far.
    while (listed < limit) {
      auto next = reader->next();
      if (!next || !*next) break;
      ++listed;
      const auto& entry = **next;
      auto kind = entry.kind;
      std::optional<platform::Metadata> metadata;
      // Metadata is read for files, whose time is needed, and for entries whose kind the listing
      // left open. Known directories and links cost no extra call.
      if (kind == platform::EntryKind::unknown || kind == platform::EntryKind::file) {
        auto read = reader->entry_metadata(entry);  // never follows a link
        // An entry that cannot be read is passed over, though it has already used up one place of
        // the limit.
        if (!read) continue;
        metadata = *read;
        kind = read->is_directory() ? platform::EntryKind::directory
               : read->is_file()    ? platform::EntryKind::file
                                    : platform::EntryKind::other;
      }
      if (kind == platform::EntryKind::file) {
        // The kind can be file here only after the block above has read the metadata, so the
        // optional holds a value.
        keep_newest(newest, metadata->modified);
      } else if (kind == platform::EntryKind::directory &&
                 !skip(platform::native_name_text(entry.name))) {
        pending.push_back(current / fs::path(entry.name));
      }
    }
  }
  return newest;
}

bool is_rebuildable_name(const std::string& name) {
  // Lower-casing lets "Bin" and "Obj" match the table, and the prefix test covers names such as
  // "cmake-build-debug".
  const std::string lowered = to_lower(name);
  return lowered.starts_with("cmake-build-") ||
         std::find(kRebuildableNames.begin(), kRebuildableNames.end(), lowered) !=
             kRebuildableNames.end();
}

// The repository's own time of its last commit: the reflog of HEAD, else the newest ref, else
// the index.
std::optional<FileTime> repository_time(const fs::path& git_dir) {
  const fs::path log = git_dir / "logs" / "HEAD";
  if (auto text = platform::read_file(log, kHeadLogReadLimit)) {
    // A log that was read but holds no usable entry falls through to the refs, as does one that is
    // missing.
    if (auto time = last_log_time(*text)) return time;
  } else if (text.error().reason == platform::ReadError::Reason::too_large) {
    if (auto time = modified_of(log)) return time;
  }
  // Git keeps a loose branch as a file here and rewrites it when the branch moves, so the file's
  // time stands for the last commit. No folder is skipped, since a branch name with "/" makes
  // subfolders.
  std::optional<FileTime> refs = newest_file_time(git_dir / "refs" / "heads", kRefEntryLimit,
                                                  [](const std::string&) { return false; });
  // Git can move loose refs into this one file, so both places are compared.
  keep_newest(refs, modified_of(git_dir / "packed-refs"));
  if (refs) return refs;
  // The index comes last because staging rewrites it too, which makes it a weaker sign of a
  // commit.
  return modified_of(git_dir / "index");
}

// The repository folder that `.git` in `folder` stands for: the folder itself, or the one a
// ".git" file names ("gitdir: …", a worktree or a submodule).
std::optional<fs::path> git_dir_of(const fs::path& folder) {
  const fs::path dot_git = folder / ".git";
  auto metadata = platform::metadata(dot_git);
  // None here means that no repository starts at this folder, and repository_of goes on to the
  // parent.
  if (!metadata) return std::nullopt;
  if (metadata->is_directory()) return dot_git;
  if (!metadata->is_file()) return std::nullopt;
  auto text = read_text(dot_git, kGitLinkReadLimit);
  if (!text) return std::nullopt;
  auto line = trim(std::string_view(*text).substr(0, text->find('\n')));
  if (!line.starts_with("gitdir:")) return std::nullopt;
  const fs::path target = platform::path_from_text(trim(line.substr(7)));
  // A relative target counts from the folder that holds the ".git" file: "gitdir:
  // ../.git/modules/lib" in "/w/lib" leads to "/w/lib/../.git/modules/lib".
  return target.is_absolute() ? target : folder / target;
}

// A value computed once per key, whichever thread asks first.
template <class Value>
class OnceMap {
 public:
  // The mutex covers only finding or adding the slot; the computation runs outside it, so
  // different keys are computed in parallel while askers for the same key wait for one result. A
  // computation may ask this map for another key, as repository_of does, but asking for its own
  // would deadlock. Slots are never erased, so the returned reference is valid as long as the map.
  template <class Compute>
  const Value& get(const NativeString& key, Compute&& compute) {
    std::shared_ptr<Slot> slot;
    {
      std::lock_guard lock(mutex_);
      auto& held = slots_[key];
      if (!held) held = std::make_shared<Slot>();
      slot = held;
    }
    // If the computation throws, the flag stays unset and the next asker tries again.
    std::call_once(slot->once, [&] { slot->value = compute(); });
    return slot->value;
  }

 private:
  struct Slot {
    std::once_flag once;
    Value value{};
  };
  std::mutex mutex_;
  std::unordered_map<NativeString, std::shared_ptr<Slot>> slots_;
};

}  // namespace

struct ProjectResolver::State {
  std::size_t activity_limit;
  OnceMap<FolderFacts> folders;
  OnceMap<std::optional<FileTime>> files;         // project folder -> newest own file
  OnceMap<std::optional<FileTime>> repositories;  // folder -> time of the repository it is in
  // The kind is part of the key because one folder can be asked about as different kinds.
  OnceMap<std::optional<std::string>> names;      // project folder and kind -> marker's name
  OnceMap<bool> build_scripts;

  const FolderFacts& facts(const fs::path& folder) {
    return folders.get(folder.native(), [&] { return list_folder(folder); });
  }

  // The time of the repository that holds `folder`, searched upward.
  std::optional<FileTime> repository_of(const fs::path& folder, unsigned levels) {
    // The computation asks the same map for the parent folder. Each step goes strictly upward, so
    // it cannot come back to a slot still being computed, and every folder on the way keeps its
    // answer.
    return repositories.get(folder.native(), [&]() -> std::optional<FileTime> {
      // The nearest repository ends the search even when no time can be read from it.
      if (auto git_dir = git_dir_of(folder)) return repository_time(*git_dir);
      if (levels == 0) return std::nullopt;
      auto parent = parent_of(folder);
      if (!parent) return std::nullopt;
      return repository_of(*parent, levels - 1);
    });
  }

  // The nearest folder at or above `project` (the project and its workspace roots) whose
  // markers include `manifest` and that holds one of `locks`; the locks found there.
  std::uint32_t locks_for(const fs::path& project, std::uint32_t manifest, std::uint32_t locks) {
    fs::path current = project;
    for (unsigned level = 0; level <= kLockSearchLevels; ++level) {
      const auto& here = facts(current);
      // Both must lie in the same folder, so a stray lock file above the project is ignored. With
      // package.json alone in "/w/packages/app" and package.json beside pnpm-lock.yaml in "/w",
      // the lock is found at level 2. For Python, requirements.txt is in both masks and is enough
      // by itself.
      if ((here.markers & manifest) && (here.markers & locks)) return here.markers & locks;
      auto parent = parent_of(current);
      if (!parent) break;
      current = std::move(*parent);
    }
    return 0;
  }

  // Gives the command that brings the folder back, or none. Only the two install families set
  // `unlocked`, when no lock is found; the other families leave it as the caller had it.
  std::optional<std::string> rebuild(Family family, std::string_view kind, const fs::path& project,
                                     bool& unlocked) {
    switch (family) {
      case Family::node_install: {
        const auto locks = locks_for(project, kPackageJson,
                                     kPackageLock | kShrinkwrap | kPnpmLock | kYarnLock | kBunLock);
        // When several tools left lock files in one folder, the order of these tests decides:
        // package-lock.json beside yarn.lock gives "npm ci".
        if (locks & (kPackageLock | kShrinkwrap)) return "npm ci";
        if (locks & kPnpmLock) return "pnpm install --frozen-lockfile";
        if (locks & kYarnLock) return "yarn install --frozen-lockfile";
        if (locks & kBunLock) return "bun install";
        unlocked = true;
        return std::nullopt;
      }
      case Family::python_install: {
        const auto locks = locks_for(project, kPyproject | kRequirements | kSetupPy | kPipfile,
                                     kUvLock | kPoetryLock | kPipfileLock | kRequirements);
        if (locks & kUvLock) return "uv sync";
        if (locks & kPoetryLock) return "poetry install";
        if (locks & kPipfileLock) return "pipenv sync";
        // Tested last, so a real lock file beside requirements.txt is preferred.
        if (locks & kRequirements) return "pip install -r requirements.txt";
        unlocked = true;
        return std::nullopt;
      }
      case Family::rust:
        return "cargo build";
      case Family::dotnet:
        return "dotnet restore";
      case Family::cmake:
        return "cmake --build";
      case Family::output:
        // This family only says that the folder is build output, so the command follows from the
        // project's kind.
        return build_command(kind, project);
      case Family::none:
      case Family::no_command:
        break;
    }
    return std::nullopt;
  }

  // The project's own build, for a build output of it.
  std::optional<std::string> build_command(std::string_view kind, const fs::path& project) {
    if (kind == "rust") return "cargo build";
    if (kind == "go") return "go build ./...";
    if (kind == "dotnet") return "dotnet build";
    if (kind == "cmake") return "cmake --build";
    if (kind == "java") return (facts(project).markers & kPom) ? "mvn package" : "gradle build";
    if (kind == "node") {
      const bool script =
          build_scripts.get(project.native(), [&] { return has_build_script(project); });
      // Without a declared script no package manager could run the build, so no command is
      // offered.
      if (!script) return std::nullopt;
      const auto locks = locks_for(project, kPackageJson,
                                   kPackageLock | kShrinkwrap | kPnpmLock | kYarnLock | kBunLock);
      // An npm lock outranks pnpm's, and pnpm's outranks yarn's. With pnpm and yarn locks the
      // answer is "pnpm run build"; with npm and pnpm locks every test fails and the last line
      // answers.
      if (locks & kPnpmLock && !(locks & (kPackageLock | kShrinkwrap))) return "pnpm run build";
      if (locks & kYarnLock && !(locks & (kPackageLock | kShrinkwrap | kPnpmLock)))
        return "yarn build";
      // Bun is chosen only when its lock is the sole one found.
      if (locks == kBunLock) return "bun run build";
      // Also the answer when there is no lock at all, since running a script does not need one.
      return "npm run build";
    }
    return std::nullopt;
  }
};

ProjectResolver::ProjectResolver(std::size_t activity_limit) : state_(std::make_unique<State>()) {
  state_->activity_limit = activity_limit;
}

// Defined here because destroying the unique_ptr needs the complete State type.
ProjectResolver::~ProjectResolver() = default;

// Gives an empty attribution when the rule concerns no project, the path has no parent or no
// marker is found within reach. Shared results are reached only through OnceMap, which does the
// locking.
Attribution ProjectResolver::resolve(const fs::path& path, std::string_view category,
                                     std::string_view source) {
  const auto [family, preferred] = family_of(category, source);
  if (family == Family::none) return {};
  // Trailing separators must go first, or the parent of "/p/target/" would be "/p/target" itself.
  // Starting at the parent also keeps markers inside the folder in question from counting.
  auto own = parent_of(without_trailing_separators(path));
  if (!own) return {};

  // The nearest folder holding a project marker.
  std::optional<fs::path> project;
  fs::path current = std::move(*own);
  // Level 0 is the folder's own parent, so the search looks at most kProjectSearchLevels folders
  // above that.
  for (unsigned level = 0; level <= kProjectSearchLevels; ++level) {
    if (state_->facts(current).markers & kAnyProjectMarker) {
      project = current;
      break;
    }
    auto parent = parent_of(current);
    if (!parent) break;
    current = std::move(*parent);
  }
  if (!project) return {};
  const auto& facts = state_->facts(*project);

  // The first kind that fits is kept unless the rule's preferred kind fits too. With package.json
  // and Cargo.toml in one folder, a "Rust / Tauri" rule gives "rust", while a rule without a
  // preference gives "node".
  std::string_view kind;
  for (const auto& candidate : kKinds) {
    if (!(facts.markers & candidate.markers)) continue;
    if (kind.empty()) kind = candidate.kind;
    if (candidate.kind == preferred) {
      kind = candidate.kind;
      break;
    }
  }

  Attribution attribution;
  ProjectInfo info;
  info.path = platform::path_text(*project);
  // The key joins folder and kind, as in "/w/app|node" and "/w/app|rust", so that the two names do
  // not overwrite each other.
  NativeString name_key = project->native();
  name_key.push_back(platform::NativeChar('|'));
  name_key.append(kind.begin(), kind.end());
  const auto& name =
      state_->names.get(name_key, [&] { return marker_name(*project, kind, facts); });
  info.name = name ? *name : platform::path_text(project->filename());
  info.kind = std::string(kind);

  // This is a copy, so merging in the repository's time below leaves the cached file time as it
  // was.
  std::optional<FileTime> newest = state_->files.get(project->native(), [&] {
    return newest_file_time(*project, state_->activity_limit, is_rebuildable_name);
  });
  // The later of the two counts: uncommitted edits show in the files, and a commit can be newer
  // than any file listed.
  keep_newest(newest, state_->repository_of(*project, kRepositorySearchLevels));
  if (newest) info.lastActivityAt = rfc3339_utc(*newest);
  // Passes the attribution's own flag, so a missing lock is recorded together with the absent
  // command.
  info.rebuild = state_->rebuild(family, kind, *project, attribution.unlocked);
  attribution.project = std::move(info);
  return attribution;
}

// Adds the no-lock note after an existing reason with a full-width semicolon; an empty reason
// gives the note alone, without a separator.
std::string with_no_lock_reason(std::string_view reason) {
  std::string text(reason);
  if (!text.empty()) text += "；";
  text += kNoLockReason;
  return text;
}

}  // namespace corvell
