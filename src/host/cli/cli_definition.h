#pragma once

// What corvell-cli accepts: its subcommands and options, defined once. The parser, `--help`, the
// man page and the shell completions are all made from this one definition.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvell::cli {

inline constexpr std::string_view kProgramName = "corvell-cli";

// The exit statuses: everything asked for succeeded, an item (or the whole command) failed, the
// command line was wrong, and Ctrl-C ended the work (128 + SIGINT, as shells report it).
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// One parsed command line.
struct Invocation {
  std::string command;                   // the subcommand's name
  std::vector<std::string> usage_lines;  // the subcommand's usage line, for later usage errors
  bool json = false;
  std::vector<std::string> paths;         // scan, clean
  std::vector<std::string> ids;           // restore, purge
  bool all = false;                       // scan, clean: every location; restore, purge: every item
  std::optional<std::uint64_t> min_size;  // bytes
  std::optional<std::uint64_t> older_than;  // days
  std::vector<std::string> categories;
  std::vector<std::string> risks;
  bool dry_run = false;
  bool yes = false;
  bool expired = false;
  std::string shell;  // completion
};

// How parsing ended when there is nothing to run: a text for standard output (help, version) or
// for standard error (a usage error, with the usage line), and the exit status.
struct ParseEnd {
  int status = kExitSuccess;
  std::string out;
  std::string err;
};

[[nodiscard]] std::variant<Invocation, ParseEnd> parse_arguments(
    const std::vector<std::string>& arguments);

// The names of the subcommands a user can call, in the order `--help` lists them.
[[nodiscard]] std::vector<std::string> subcommand_names();

// The manual page corvell-cli.1 (roff).
[[nodiscard]] std::string man_page();

// The completion script for "bash", "zsh", "fish" or "powershell".
[[nodiscard]] std::expected<std::string, std::string> completion_script(std::string_view shell);

// A usage error found after parsing: the message, then the usage line and where help is.
[[nodiscard]] ParseEnd usage_error(const Invocation& invocation, const std::string& message);

}  // namespace corvell::cli
