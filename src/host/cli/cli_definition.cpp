/*
 * Builds the command-line parser and derives from it the parse result, the usage texts, four shell
 * completion scripts and the manual page, so a subcommand or option added in define() reaches them
 * all. Parsed options write straight into the Invocation held beside the parser; parse_arguments
 * moves it out on success and otherwise returns a ParseEnd with an exit status and text. The
 * script and page writers never parse: they walk the visible subcommands and their options through
 * the small query helpers. Public functions that need the parser build a fresh one, so no parser
 * state is shared between calls.
 */
#include "host/cli/cli_definition.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

#include "host/cli/size_text.h"

namespace corvell::cli {
namespace {

// The categories the artifact rules give findings, and the risk levels.
const std::vector<std::string> kCategories{
    "temporary", "browser-cache", "large-file",  "downloads",  "logs",   "dependencies",
    "build",     "output",        "environment", "tool-cache", "reports"};
// Values are compared exactly, so "Low" is refused where "low" is accepted.
const std::vector<std::string> kRisks{"low", "medium", "high"};
// Feeds both the operand check and its completions. completion_script compares against the same
// words, so a new shell needs an entry here and a branch there.
const std::vector<std::string> kShells{"bash", "zsh", "fish", "powershell"};

// The parser with what the completions need beyond it: the values an option takes from a fixed
// list, and whether a subcommand's operands are paths.
struct Definition {
  // The second argument is the parser's own name; the usage lines are built from kProgramName
  // instead.
  CLI::App app{"岚舟 Corvell 命令行：查找可回收的磁盘空间，移入可恢复的隔离区。", "corvell-cli"};
  // Options are bound to fields of this member by reference, so it has to stay at one address for
  // as long as the parser is used.
  Invocation invocation;
  // Kept as text because the option's check only accepts or refuses it; parse_arguments converts
  // it once parsing has succeeded.
  std::string min_size_text;
  // Keyed by option address, so entries are meaningful only for the parser in this same
  // Definition.
  std::map<const CLI::Option*, std::vector<std::string>> choices;
  std::vector<const CLI::App*> path_operands;
  // One object shared by the program and its subcommands, so labels and column width are set once
  // for all help texts.
  std::shared_ptr<CLI::Formatter> formatter = std::make_shared<CLI::Formatter>();
};

// Accepts a value that equals one of the allowed names and otherwise returns the message the
// parser reports. The list is captured by copy, so the check doesn't depend on the caller's vector
// staying alive.
CLI::Validator choice_of(const std::vector<std::string>& allowed) {
  // The empty description matters: CLI11 appends a validator's description to the option's type
  // name, which the usage, zsh script and manual page print.
  return CLI::Validator(
      [allowed](std::string& value) -> std::string {
        // An empty string is CLI11's sign that the value passed.
        if (std::find(allowed.begin(), allowed.end(), value) != allowed.end()) return {};
        std::string list;
        for (const auto& name : allowed) list += (list.empty() ? "" : ", ") + name;
        return "“" + value + "” 不是可选值之一（" + list + "）";
      },
      "");
}

// Adds an option whose values come from a fixed list and records that list for the completion
// writers. The split on commas comes before the check: "--risk low,high" gives two values, each
// checked alone, while "--risk low,hi" fails the whole parse because of "hi".
CLI::Option* add_choices(Definition& definition, CLI::App* sub, const std::string& name,
                         std::vector<std::string>& into, const std::vector<std::string>& allowed,
                         const std::string& help) {
  // One value per occurrence (so that operands after it stay operands); several by repeating the
  // option or separating them with commas.
  auto* option = sub->add_option(name, into, help)
                     ->check(choice_of(allowed))
                     ->type_name("名称")
                     ->allow_extra_args(false)
                     ->delimiter(',');
  definition.choices[option] = allowed;
  return option;
}

// The subcommands that call this bind the same json field. That works because exactly one
// subcommand is parsed per run.
void add_json(Definition& definition, CLI::App* sub, const std::string& what) {
  sub->add_flag("--json", definition.invocation.json,
                "以 JSON 输出" + what + "（与命令接口的应答完全相同）");
}

// Gives scan and clean identical filters bound to the same Invocation fields, so code reading them
// needn't know which of the two was chosen.
void add_filters(Definition& definition, CLI::App* sub) {
  auto& invocation = definition.invocation;
  sub->add_option("--min-size", definition.min_size_text,
                  "只要不小于此大小的发现（如 500M、2G，单位按 1024 计）")
      ->type_name("大小")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            // Only validity is tested here and the text is left unchanged, so parse_arguments can
            // parse the same text again for the number.
            return parse_size(value) ? std::string() : "“" + value + "” 不是有效的大小";
          },
          ""));
  sub->add_option("--older-than", invocation.older_than, "只要至少这么多天未修改的发现")
      ->type_name("天数");
  add_choices(definition, sub, "--category", invocation.categories, kCategories,
              "只要这些类别的发现（可多次给出，或用逗号分隔）");
  add_choices(definition, sub, "--risk", invocation.risks, kRisks,
              "只要这些风险等级的发现：low、medium、high（可多次给出，或用逗号分隔）");
}

// Adds the optional directory operands and --all, which can't be combined. Giving neither is valid
// and leaves paths empty and all unset.
void add_locations_choice(Definition& definition, CLI::App* sub) {
  auto& invocation = definition.invocation;
  auto* paths = sub->add_option("path", invocation.paths,
                                "要扫描的目录；不给出时扫描目录清单中默认勾选的位置")
                    ->type_name("路径");
  // CLI11 records an exclusion on both options, so stating it on one side is enough, and the help
  // shows it for both.
  sub->add_flag("--all", invocation.all, "扫描目录清单中的全部位置")->excludes(paths);
  // Makes the bash, zsh and fish scripts complete this subcommand's operands as paths.
  definition.path_operands.push_back(sub);
}

// Builds the complete parser. It is returned by pointer because the options hold references into
// the Definition and the map holds option addresses; the heap object keeps its address when
// ownership moves. The order of the add_subcommand calls is also the order in the help, the
// completions and the manual page.
std::unique_ptr<Definition> define() {
  auto definition = std::make_unique<Definition>();
  auto& app = definition->app;
  auto& invocation = definition->invocation;
  auto formatter = definition->formatter;
  app.formatter(formatter);
  formatter->label("Usage", "用法");
  formatter->label("OPTIONS", "选项");
  formatter->label("SUBCOMMAND", "子命令");
  formatter->label("Positionals", "参数");
  formatter->label("REQUIRED", "必需");
  formatter->label("Excludes", "不能与之同用");
  formatter->label("Needs", "需要");
  formatter->column_width(28);
  // Has to come before the options and subcommands are added: an option takes its defaults when it
  // is created, and a subcommand copies its parent's defaults at that moment too.
  app.option_defaults()->group("选项");
  app.set_help_flag("-h,--help", "显示帮助并退出");
  app.set_version_flag("-V,--version", std::string(kProgramName) + " " CORVELL_VERSION,
                       "显示版本并退出");
  // Exactly one subcommand. A bare run is therefore a usage error, and once one is chosen, a later
  // word that happens to name another is read as an operand: "scan clean" scans a directory called
  // clean.
  app.require_subcommand(1, 1);
  app.footer(
      "退出状态：0 全部成功；1 有项目失败或命令失败；2 命令行有误；130 被 Ctrl-C 中断。\n"
      "在终端上显示进度和颜色；设置 NO_COLOR 时不用颜色。");

  auto* locations =
      app.add_subcommand("locations", "列出扫描位置清单（名称、路径、类别、是否默认勾选）");
  add_json(*definition, locations, "位置清单");

  auto* scan = app.add_subcommand("scan", "扫描并按大小列出发现、各类别合计和扫描警告");
  add_locations_choice(*definition, scan);
  add_filters(*definition, scan);
  add_json(*definition, scan, "扫描报告");

  auto* clean = app.add_subcommand(
      "clean", "扫描，然后把默认勾选的（或符合筛选条件的）发现移入隔离区；移动前先列出并询问");
  add_locations_choice(*definition, clean);
  add_filters(*definition, clean);
  clean->add_flag("-n,--dry-run", invocation.dry_run, "只列出将要移动的发现，不移动");
  clean->add_flag("-y,--yes", invocation.yes, "不询问，直接移动（没有终端时必须给出）");
  add_json(*definition, clean, "移动结果");

  auto* quarantine = app.add_subcommand("quarantine", "列出隔离区中的项目（最新的在前）");
  add_json(*definition, quarantine, "隔离区列表");

  // Accepts any number of IDs or --all, but not both. Giving neither also passes the parser, since
  // nothing here is marked required.
  auto* restore = app.add_subcommand("restore", "把隔离区中的项目恢复到原位置");
  auto* restore_ids = restore->add_option("id", invocation.ids, "隔离项 ID")->type_name("ID");
  restore->add_flag("--all", invocation.all, "恢复隔离区中的全部项目")->excludes(restore_ids);
  add_json(*definition, restore, "恢复结果");

  // The four ways to select items (IDs, --older-than, --expired, --all) exclude each other
  // pairwise. Each new one lists all those before it, 1 + 2 + 3 = 6 exclusions, which covers every
  // pair of four. A fifth selector would have to exclude all four.
  auto* purge = app.add_subcommand("purge", "永久删除隔离区中的项目（不可恢复）；删除前询问");
  auto* purge_ids = purge->add_option("id", invocation.ids, "隔离项 ID")->type_name("ID");
  auto* purge_older =
      purge->add_option("--older-than", invocation.older_than, "删除移入隔离区至少这么多天的项目")
          ->type_name("天数")
          ->excludes(purge_ids);
  auto* purge_expired =
      purge->add_flag("--expired", invocation.expired, "删除超过设置中保留天数的项目")
          ->excludes(purge_ids)
          ->excludes(purge_older);
  purge->add_flag("--all", invocation.all, "删除隔离区中的全部项目")
      ->excludes(purge_ids)
      ->excludes(purge_older)
      ->excludes(purge_expired);
  purge->add_flag("-y,--yes", invocation.yes, "不询问，直接删除（没有终端时必须给出）");
  add_json(*definition, purge, "删除结果");

  auto* disk = app.add_subcommand("disk", "显示系统盘的容量、可用空间和隔离区占用");
  add_json(*definition, disk, "系统概况");

  auto* completion =
      app.add_subcommand("completion", "输出 shell 补全脚本（bash、zsh、fish、powershell）");
  auto* shell = completion->add_option("shell", invocation.shell, "shell 的名称")
                    ->type_name("SHELL")
                    ->required()
                    ->check(choice_of(kShells));
  // Registered by hand because this operand holds a single value and so doesn't go through
  // add_choices, which binds a vector.
  definition->choices[shell] = kShells;

  // The manual page, written at build time; not listed.
  app.add_subcommand("manpage", "")->group("");

  // An empty filter returns every subcommand, whereas the call without arguments returns just
  // those parsed. This loop must stay after the last add_subcommand, or a later one would miss the
  // group and the help text set here.
  for (auto* sub : app.get_subcommands({})) {
    // An empty group is what hides a subcommand, so it must not be overwritten; manpage would
    // otherwise show up in the help and completions.
    if (sub->get_group() != "") sub->group("子命令");
    sub->set_help_flag("-h,--help", "显示帮助并退出");
    sub->formatter(formatter);
  }
  return definition;
}

// Leaves out subcommands with an empty group and keeps the order in which define() added them. The
// completions, the manual page and subcommand_names all go through here.
std::vector<const CLI::App*> visible_subcommands(const CLI::App& app) {
  std::vector<const CLI::App*> subs;
  for (const auto* sub : app.get_subcommands({})) {
    if (!sub->get_group().empty()) subs.push_back(sub);
  }
  return subs;
}

// Includes the help flag, since CLI11 stores it as an ordinary option; man_page skips it itself.
std::vector<const CLI::Option*> options_of(const CLI::App& sub) {
  return sub.get_options([](const CLI::Option* option) { return option->nonpositional(); });
}

// Returns the first positional, or null when the subcommand takes none. The writers handle one
// operand per subcommand, so a second one would be accepted by the parser but absent from their
// output.
const CLI::Option* operand_of(const CLI::App& sub) {
  const auto operands =
      sub.get_options([](const CLI::Option* option) { return option->get_positional(); });
  return operands.empty() ? nullptr : operands.front();
}

// CLI11 stores names without dashes. They are put back here, short names first, as in -n,
// --dry-run.
std::vector<std::string> option_names(const CLI::Option& option) {
  std::vector<std::string> names;
  for (const auto& name : option.get_snames()) names.push_back("-" + name);
  for (const auto& name : option.get_lnames()) names.push_back("--" + name);
  return names;
}

// Flags have a type size of 0; options that read a value have at least 1.
bool takes_value(const CLI::Option& option) {
  return option.get_type_size() > 0;
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string text;
  for (const auto& item : items) {
    // The test is on the text so far, so empty items at the start add no separator.
    if (!text.empty()) text += separator;
    text += item;
  }
  return text;
}

// Compares addresses to tell the program itself from a subcommand: the first gives a usage line
// starting with the program name alone, the second one such as "corvell-cli scan".
std::string usage_of(const Definition& definition, const CLI::App& sub) {
  const std::string name = &sub == &definition.app
                               ? std::string(kProgramName)
                               : std::string(kProgramName) + " " + sub.get_name();
  return definition.formatter->make_usage(&sub, name);
}

// roff text: backslashes and hyphens escaped, a leading dot or quote made literal. groff breaks
// lines only at spaces, so with `breaks` a break point follows every East Asian character.
std::string roff(std::string_view text, bool breaks = true) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // A bare hyphen may be typeset as a typographic hyphen, and an option copied from the page
      // would then not work.
      out += "\\-";
    } else if ((c & 0xF0) == 0xE0 && at + 2 < text.size()) {
      // Decodes a three-byte sequence: E6 96 87 gives 0x6000 | 0x580 | 0x07 = 0x6587.
      const char32_t point = ((c & 0x0F) << 12) |
                             ((static_cast<unsigned char>(text[at + 1]) & 0x3F) << 6) |
                             (static_cast<unsigned char>(text[at + 2]) & 0x3F);
      out.append(text.substr(at, 3));
      at += 2;
      // 0x6587 is above the limit and gets a break point, while a curly quote such as U+201C is
      // below it and gets none. Sequences of other lengths are copied byte by byte without one.
      if (breaks && point >= 0x2E80) out += "\\:";
    } else {
      out += static_cast<char>(c);
    }
  }
  // The inserted sequence has no width; it only stops roff from reading the line as a request.
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

// Single quotes can't be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quote_single(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Writes a function with one case branch per subcommand. The first word completes to subcommand
// names; after that the branch chosen by that word sets the options and whether directories are
// wanted. Lists are joined with spaces because compgen -W splits on them, so names must not
// contain any.
std::string bash_script(const Definition& definition) {
  const auto& app = definition.app;
  std::ostringstream out;
  out << "# bash completion for corvell-cli\n_corvell_cli() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      << "  local commands=";
  std::vector<std::string> names;
  for (const auto* sub : visible_subcommands(app)) names.push_back(sub->get_name());
  out << quote_single(join(names, " ")) << "\n"
      << "  if ((COMP_CWORD == 1)); then\n"
      << "    COMPREPLY=($(compgen -W \"$commands --help --version\" -- \"$cur\"))\n"
      << "    return\n  fi\n  local options='' files=0\n  case ${COMP_WORDS[1]} in\n";
  for (const auto* sub : visible_subcommands(app)) {
    std::vector<std::string> all;
    std::string values;
    for (const auto* option : options_of(*sub)) {
      const auto names_of = option_names(*option);
      all.insert(all.end(), names_of.begin(), names_of.end());
      const auto choices = definition.choices.find(option);
      if (choices != definition.choices.end()) {
        // One test per spelling of the option, so the value list appears after the short or the
        // long name alike. It returns at once, ahead of the general option list.
        for (const auto& name : names_of) {
          values += "      [[ $prev == " + name + " ]] && { COMPREPLY=($(compgen -W " +
                    quote_single(join(choices->second, " ")) + " -- \"$cur\")); return; }\n";
        }
      }
    }
    out << "    " << sub->get_name() << ")\n"
        << values << "      options=" << quote_single(join(all, " ")) << "\n";
    const auto* operand = operand_of(*sub);
    if (operand != nullptr) {
      const auto choices = definition.choices.find(operand);
      if (choices != definition.choices.end()) {
        // Words starting with a dash fall through, so options can still be completed beside a
        // fixed-list operand.
        out << "      [[ $cur != -* ]] && { COMPREPLY=($(compgen -W "
            << quote_single(join(choices->second, " ")) << " -- \"$cur\")); return; }\n";
      }
    }
    if (std::find(definition.path_operands.begin(), definition.path_operands.end(), sub) !=
        definition.path_operands.end()) {
      out << "      files=1\n";
    }
    out << "      ;;\n";
  }
  // With files=1, "scan --" offers options and "scan " offers directories. With files=0, options
  // are offered in both cases.
  out << "  esac\n"
      << "  if [[ $cur == -* || $files == 0 ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      << "  else\n    COMPREPLY=($(compgen -d -- \"$cur\"))\n  fi\n}\n"
      << "complete -o filenames -F _corvell_cli corvell-cli\n";
  return out.str();
}

// Prepares text for the inside of a single-quoted completion spec and, unlike quote_single,
// doesn't add the outer quotes. Brackets and colons delimit the parts of a spec, so they get a
// backslash: a:b becomes a\:b.
std::string zsh_quote(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else if (c == '[' || c == ']' || c == ':') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// Writes two levels of _arguments: the outer one handles the subcommand name, the inner one,
// selected by $line[1], its options and operand.
std::string zsh_script(const Definition& definition) {
  const auto& app = definition.app;
  std::ostringstream out;
  out << "#compdef corvell-cli\n\n_corvell_cli() {\n  local line state\n"
      << "  local -a commands=(\n";
  for (const auto* sub : visible_subcommands(app)) {
    out << "    '" << sub->get_name() << ":" << zsh_quote(sub->get_description()) << "'\n";
  }
  out << "  )\n  _arguments -C \\\n    '(- *)'{-h,--help}'[显示帮助并退出]' \\\n"
      << "    '(- *)'{-V,--version}'[显示版本并退出]' \\\n"
      << "    '1: :->command' \\\n    '*:: :->arguments'\n"
      << "  case $state in\n    command) _describe 'command' commands ;;\n"
      << "    arguments)\n      case $line[1] in\n";
  for (const auto* sub : visible_subcommands(app)) {
    out << "        " << sub->get_name() << ")\n          _arguments";
    for (const auto* option : options_of(*sub)) {
      for (const auto& name : option_names(*option)) {
        // Builds one spec per spelling. A flag ends after the bracketed description; an option
        // with a value adds its type name and, for a fixed list, the choices, ending for --risk in
        // ":名称:(low medium high)".
        out << " \\\n            '" << name << "[" << zsh_quote(option->get_description()) << "]";
        if (takes_value(*option)) {
          const auto choices = definition.choices.find(option);
          out << ":" << zsh_quote(option->get_type_name()) << ":";
          if (choices != definition.choices.end()) out << "(" << join(choices->second, " ") << ")";
        }
        out << "'";
      }
    }
    if (const auto* operand = operand_of(*sub)) {
      const auto choices = definition.choices.find(operand);
      // The leading star lets the operand repeat. With neither choices nor paths, as for
      // quarantine IDs, the action stays empty and no candidates are offered.
      out << " \\\n            '*:" << zsh_quote(operand->get_type_name()) << ":";
      if (choices != definition.choices.end()) {
        out << "(" << join(choices->second, " ") << ")";
      } else if (std::find(definition.path_operands.begin(), definition.path_operands.end(), sub) !=
                 definition.path_operands.end()) {
        out << "_directories";
      }
      out << "'";
    }
    out << " ;;\n";
  }
  out << "      esac ;;\n  esac\n}\n\n_corvell_cli \"$@\"\n";
  return out.str();
}

// Writes independent complete commands instead of a function. The first turns file completion off
// for the whole program; the others are limited by a condition to the point before or after a
// given subcommand.
std::string fish_script(const Definition& definition) {
  const auto& app = definition.app;
  std::ostringstream out;
  out << "# fish completion for corvell-cli\ncomplete -c corvell-cli -f\n"
      << "complete -c corvell-cli -n __fish_use_subcommand -s h -l help -d '显示帮助并退出'\n"
      << "complete -c corvell-cli -n __fish_use_subcommand -s V -l version -d '显示版本并退出'\n";
  for (const auto* sub : visible_subcommands(app)) {
    out << "complete -c corvell-cli -n __fish_use_subcommand -a " << sub->get_name() << " -d "
        << quote_single(sub->get_description()) << "\n";
  }
  for (const auto* sub : visible_subcommands(app)) {
    const std::string when = "-n '__fish_seen_subcommand_from " + sub->get_name() + "'";
    for (const auto* option : options_of(*sub)) {
      out << "complete -c corvell-cli " << when;
      // Takes the bare names instead of option_names, because fish expects them without dashes
      // after -s and -l.
      for (const auto& name : option->get_snames()) out << " -s " << name;
      for (const auto& name : option->get_lnames()) out << " -l " << name;
      if (takes_value(*option)) {
        // -x means that a value is required and that no files are offered for it.
        out << " -x";
        const auto choices = definition.choices.find(option);
        if (choices != definition.choices.end()) {
          out << " -a " << quote_single(join(choices->second, " "));
        }
      }
      out << " -d " << quote_single(option->get_description()) << "\n";
    }
    if (const auto* operand = operand_of(*sub)) {
      const auto choices = definition.choices.find(operand);
      if (choices != definition.choices.end()) {
        out << "complete -c corvell-cli " << when << " -a "
            << quote_single(join(choices->second, " ")) << "\n";
      } else if (std::find(definition.path_operands.begin(), definition.path_operands.end(), sub) !=
                 definition.path_operands.end()) {
        out << "complete -c corvell-cli " << when << " -F -a '(__fish_complete_directories)'\n";
      }
    }
  }
  return out.str();
}

// Writes a table from subcommand to candidate words and a block that filters it by prefix. Choices
// of an operand are listed among the words; choices of an option are not.
std::string powershell_script(const Definition& definition) {
  const auto& app = definition.app;
  std::ostringstream out;
  out << "# PowerShell completion for corvell-cli: add to $PROFILE with\n"
      << "#   corvell-cli completion powershell | Out-String | Invoke-Expression\n"
      << "Register-ArgumentCompleter -Native -CommandName 'corvell-cli', 'corvell-cli.exe' "
         "-ScriptBlock {\n"
      << "  param($wordToComplete, $commandAst, $cursorPosition)\n"
      << "  $words = @($commandAst.CommandElements | ForEach-Object { $_.ToString() })\n"
      << "  $commands = [ordered]@{\n";
  for (const auto* sub : visible_subcommands(app)) {
    std::vector<std::string> words;
    for (const auto* option : options_of(*sub)) {
      for (const auto& name : option_names(*option)) words.push_back(name);
    }
    if (const auto* operand = operand_of(*sub)) {
      const auto choices = definition.choices.find(operand);
      if (choices != definition.choices.end()) {
        words.insert(words.end(), choices->second.begin(), choices->second.end());
      }
    }
    out << "    '" << sub->get_name() << "' = @(";
    // Words go between single quotes without escaping, so option names and choices must not
    // contain a quote.
    for (std::size_t i = 0; i < words.size(); ++i) out << (i ? ", " : "") << "'" << words[i] << "'";
    out << ")\n";
  }
  out << "  }\n"
      << "  if ($words.Count -lt 2 -or ($words.Count -eq 2 -and $wordToComplete)) {\n"
      << "    $candidates = @($commands.Keys) + @('--help', '--version')\n"
      << "  } else {\n    $candidates = $commands[$words[1]]\n  }\n"
      << "  $candidates | Where-Object { $_ -like \"$wordToComplete*\" } | ForEach-Object {\n"
      << "    [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)\n"
      << "  }\n}\n";
  return out.str();
}

}  // namespace

// Returns an Invocation to run, or a ParseEnd when the process should just print and exit: status
// success for help, version and the manual page, kExitUsage for a bad command line.
std::variant<Invocation, ParseEnd> parse_arguments(const std::vector<std::string>& arguments) {
  auto definition = define();
  auto& app = definition->app;
  // This overload of parse consumes its vector from the back, so the arguments must be handed over
  // in reverse.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return ParseEnd{kExitSuccess, app.help(), {}};  // the chosen subcommand's, if any
  } catch (const CLI::CallForAllHelp&) {
    return ParseEnd{kExitSuccess, app.help(), {}};
  } catch (const CLI::CallForVersion& version) {
    return ParseEnd{kExitSuccess, std::string(version.what()) + "\n", {}};
  } catch (const CLI::ParseError& error) {
    const CLI::App* failing = &app;
    // Lists the subcommands seen before the failure, at most one. The usage and the help hint then
    // refer to it, or to the whole program if none was recognised.
    for (const auto* sub : app.get_subcommands()) failing = sub;
    return ParseEnd{kExitUsage,
                    {},
                    std::string(kProgramName) + "：命令行有误：" + error.what() + "\n" +
                        usage_of(*definition, *failing) + "运行 “" + std::string(kProgramName) +
                        (failing == &app ? "" : " " + failing->get_name()) +
                        " --help” 查看帮助。\n"};
  }
  // Moved out only after parsing has filled the bound fields. The definition is destroyed on
  // return, so what is added below is stored as plain strings, not pointers to parser objects.
  auto invocation = std::move(definition->invocation);
  // front() relies on require_subcommand(1, 1): a parse that didn't throw has exactly one entry.
  const auto* chosen = app.get_subcommands().front();
  invocation.command = chosen->get_name();
  invocation.usage_lines = {usage_of(*definition, *chosen)};
  // An empty text leaves min_size untouched; any other has already passed the option's check.
  if (!definition->min_size_text.empty())
    invocation.min_size = parse_size(definition->min_size_text);
  // Handled here, so callers never receive an Invocation for manpage.
  if (invocation.command == "manpage") return ParseEnd{kExitSuccess, man_page(), {}};
  return invocation;
}

// For mistakes found only after parsing. It uses the command and usage lines that parse_arguments
// stored, so the parser needn't be rebuilt, and it ends with the same status as a parse error.
ParseEnd usage_error(const Invocation& invocation, const std::string& message) {
  std::string usage;
  for (const auto& line : invocation.usage_lines) usage += line;
  return ParseEnd{kExitUsage,
                  {},
                  std::string(kProgramName) + "：" + message + "\n" + usage + "运行 “" +
                      std::string(kProgramName) + " " + invocation.command +
                      " --help” 查看帮助。\n"};
}

std::vector<std::string> subcommand_names() {
  const auto definition = define();
  std::vector<std::string> names;
  for (const auto* sub : visible_subcommands(definition->app)) names.push_back(sub->get_name());
  return names;
}

// Sections on commands and options come from the parser; exit statuses, environment and files are
// written by hand and must be kept in step with the program.
std::string man_page() {
  const auto definition = define();
  const auto& app = definition->app;
  std::ostringstream out;
  out << ".TH CORVELL\\-CLI 1 \"2026-12-15\" \"corvell " CORVELL_VERSION "\" \"User Commands\"\n"
      << ".ad l\n"
      << ".SH NAME\ncorvell\\-cli \\- " << roff(app.get_description(), false) << "\n"
      << ".SH SYNOPSIS\n.B corvell\\-cli\n.I command\n.RI [ options ]\n.br\n"
      << ".B corvell\\-cli\n.BR \\-\\-help \" | \" \\-\\-version\n"
      << ".SH DESCRIPTION\n"
      << roff(
             "corvell-cli 与桌面程序 corvell 使用同一个后端、同一份设置和同一个隔离区。"
             "扫描只读取文件；清理把选中的发现移入隔离区，可随时用 restore 恢复，"
             "只有 purge 才会永久删除。")
      << "\n"
      << ".SH COMMANDS\n";
  for (const auto* sub : visible_subcommands(app)) {
    out << ".SS \"" << sub->get_name();
    // The dots are added for any operand, so completion shows [SHELL...] as well.
    if (const auto* operand = operand_of(*sub)) out << " [" << operand->get_type_name() << "...]";
    out << "\"\n" << roff(sub->get_description()) << "\n";
    if (const auto* operand = operand_of(*sub)) {
      out << ".TP\n.I " << roff(operand->get_type_name()) << "\n"
          << roff(operand->get_description()) << "\n";
    }
    for (const auto* option : options_of(*sub)) {
      // The help flag exists on every subcommand and is left out to avoid repeating it in each
      // section.
      if (option->get_lnames() == std::vector<std::string>{"help"}) continue;
      std::vector<std::string> names;
      // The font codes are added after escaping; passed through roff themselves, their backslashes
      // would be printed as text.
      for (const auto& name : option_names(*option)) names.push_back("\\fB" + roff(name) + "\\fR");
      out << ".TP\n" << join(names, ", ");
      if (takes_value(*option)) out << " \\fI" << roff(option->get_type_name()) << "\\fR";
      out << "\n" << roff(option->get_description()) << "\n";
    }
  }
  // .TP takes the next line as the tag and what follows as its indented text, so each must stay on
  // a line of its own. Tags are written without break points.
  const auto item = [&](std::string_view tag, std::string_view text) {
    out << ".TP\n.B " << roff(tag, false) << "\n" << roff(text) << "\n";
  };
  out << ".SH EXIT STATUS\n";
  item("0", "全部成功。");
  item("1", "有项目失败（每个失败项目都附有其结果说明），或命令整体失败。");
  item("2", "命令行有误，或没有终端又未给出 --yes。");
  item("130",
       "被 Ctrl-C 中断：扫描立即取消；移动、恢复或删除在手头的项目完成后停止，"
       "并报告已处理的项目。");
  out << ".SH ENVIRONMENT\n";
  item("NO_COLOR", "设置时不使用颜色。");
  item("XDG_CONFIG_HOME, XDG_DATA_HOME", "设置文件和隔离区所在的位置（与桌面程序相同）。");
  out << ".SH FILES\n";
  item("~/.config/com.corvell.desktop/settings.json", "设置（与桌面程序共用）。");
  item("~/.local/share/com.corvell.desktop/quarantine", "隔离区（与桌面程序共用）。");
  return out.str();
}

// The parser already refuses other shell names, but a direct caller can pass anything, hence the
// error result.
std::expected<std::string, std::string> completion_script(std::string_view shell) {
  const auto definition = define();
  if (shell == "bash") return bash_script(*definition);
  if (shell == "zsh") return zsh_script(*definition);
  if (shell == "fish") return fish_script(*definition);
  if (shell == "powershell") return powershell_script(*definition);
  return std::unexpected("不支持的 shell：" + std::string(shell));
}

}  // namespace corvell::cli
