// The tools' command lines, read against a table of options. A table entry
// names the option, says whether it takes a value and what it is for; the
// usage text is made from the same table.
//
//   --name VALUE, --name=VALUE   an option with a value
//   -o VALUE                     the same through a one-letter alias
//   --flag                       an option without one
//   --                           everything after it is an operand
//   -h, --help                   understood by every command
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::toolkit {

enum class Takes { Nothing, Value };

struct OptionSpec {
  std::string_view name = {};             // "--key"
  Takes takes = Takes::Nothing;
  std::string_view help = {};             // what it does; '\n' starts another line
  std::string_view value_name = "VALUE";  // how the usage shows the value: "HEX"
  char alias = 0;                         // 'o' for -o; 0: none
  bool required = false;                  // the command cannot do without it
  bool repeats = false;                   // may be given again; every value is kept
};

struct CommandSpec {
  std::string program = {};   // "kelvo-make build": names the command in usage and messages
  std::string operands = {};  // "MANIFEST": the operands as the usage line shows them
  std::size_t min_operands = 0, max_operands = 0;
  std::span<const OptionSpec> options = {};
  std::string about = {};     // what the command does, after the usage line
  std::string details = {};   // anything more, after the options
  bool options_first = false;  // the usage line shows the options before the
                               // operands, as for a program of subcommands
};

// What a command line said.
struct ParsedArgs {
  bool help = false;                                       // --help or -h
  std::vector<std::pair<std::string, std::string>> given;  // (long name, value) in order
  std::vector<std::string> operands;

  bool has(std::string_view name) const;
  // The value given last, if any.
  std::optional<std::string> value(std::string_view name) const;
  // Every value given, in order.
  std::vector<std::string> values(std::string_view name) const;
};

// A mistake on the command line; what() is the line to show, starting with
// the program ("kelvo-make build: unknown option '--x'").
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads `args` (the arguments after the program's name) against `spec`.
// Stops at --help. Throws UsageError for an unknown option, an option
// without its value, a value given to a flag, an operand too many or too
// few, and a missing required option.
ParsedArgs parse_args(const CommandSpec& spec, std::span<const std::string> args);

// "kelvo-make build MANIFEST [-o FILE] [--key HEX] [--search DIR]...",
// or with options_first "kelvo-make [--version] COMMAND [ARGS]".
std::string synopsis(const CommandSpec& spec);
// The whole help: usage line, about, the options, details.
std::string usage_text(const CommandSpec& spec);

// The command line as a command starts: parsed, or the exit status to stop
// with. --help prints the usage on `out` (status 0); a mistake prints its one
// line on `err` (status 2); no arguments at all, where some are needed,
// print the usage on `err` (status 2).
struct CommandLine {
  ParsedArgs args;
  std::optional<int> exit_status;
};
CommandLine read_command_line(const CommandSpec& spec, std::span<const std::string> args, std::ostream& out,
                              std::ostream& err);

// Prints "program: message" on `err` and returns 2, the status of a
// command-line mistake, for checks the table cannot make (a bad value).
int usage_mistake(const CommandSpec& spec, const std::string& message, std::ostream& err);

// Rows of two columns, the second starting where the widest first one ends
// (no further than `max_first` characters in); a longer first column puts
// its second on the next line. Lines of the second column are indented.
std::string two_columns(const std::vector<std::pair<std::string, std::string>>& rows, std::size_t max_first = 24);

}  // namespace kelvo::toolkit
