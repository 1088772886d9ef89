/*
 * Turns a command's argument words into ParsedArgs by matching each one against the spec's option
 * table plus a built-in --help, and builds the usage text from that same table. parse_args reads
 * the words once, and read_command_line wraps it so that a UsageError or --help becomes an exit
 * status. usage_text uses synopsis and two_columns for its layout. Values are stored under the
 * option's long name in the order given, so a lookup by name finds them whichever spelling was
 * typed.
 */
#include "tools/toolkit/options.h"

#include <algorithm>
#include <ostream>

namespace kelvo::toolkit {
namespace {

// Both finders check kHelp before the spec's own options, so a spec entry named --help or aliased
// 'h' is never matched.
constexpr OptionSpec kHelp{.name = "--help", .help = "show this help", .alias = 'h'};

const OptionSpec* find_name(const CommandSpec& spec, std::string_view name) {
  if (name == kHelp.name) return &kHelp;
  for (const OptionSpec& o : spec.options)
    if (o.name == name) return &o;
  return nullptr;
}

const OptionSpec* find_alias(const CommandSpec& spec, char alias) {
  if (alias == kHelp.alias) return &kHelp;
  for (const OptionSpec& o : spec.options)
    if (o.alias != 0 && o.alias == alias) return &o;
  return nullptr;
}

// "-o FILE", "--key HEX", "--headless": the option as a synopsis shows it.
std::string token(const OptionSpec& o) {
  // A short alias is shown instead of the long name, so an option aliased 'o' appears as "-o
  // FILE".
  std::string t = o.alias ? std::string{'-', o.alias} : std::string(o.name);
  if (o.takes == Takes::Value) {
    t += ' ';
    t += o.value_name;
  }
  return t;
}

// Every message starts with the program, as in "kelvo-make build: unknown option '--x'".
[[noreturn]] void mistake(const CommandSpec& spec, const std::string& message) {
  throw UsageError(spec.program + ": " + message);
}

// Puts a blank line before the text and makes sure it ends with one newline; empty text adds
// nothing.
void paragraph(std::string& out, const std::string& text) {
  if (text.empty()) return;
  out += '\n';
  out += text;
  if (text.back() != '\n') out += '\n';
}

}  // namespace

bool ParsedArgs::has(std::string_view name) const {
  return std::any_of(given.begin(), given.end(), [&](const auto& g) { return g.first == name; });
}

std::optional<std::string> ParsedArgs::value(std::string_view name) const {
  // Searching from the back makes the last repeat win: "--key a --key b" gives "b".
  for (auto g = given.rbegin(); g != given.rend(); ++g)
    if (g->first == name) return g->second;
  return std::nullopt;
}

std::vector<std::string> ParsedArgs::values(std::string_view name) const {
  std::vector<std::string> all;
  for (const auto& g : given)
    if (g.first == name) all.push_back(g.second);
  return all;
}

ParsedArgs parse_args(const CommandSpec& spec, std::span<const std::string> args) {
  ParsedArgs parsed;
  bool only_operands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A word that is empty, a lone "-", does not start with '-', or comes after "--" is an
    // operand.
    if (only_operands || arg.size() < 2 || arg[0] != '-') {  // "-" alone is an operand too
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_operands = true;
      continue;
    }
    // typed keeps the whole word for messages, so "-x" is reported exactly as written.
    std::string typed = arg;
    std::optional<std::string> attached;  // --name=VALUE
    const OptionSpec* option = nullptr;
    if (arg.starts_with("--")) {
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        typed = arg.substr(0, eq);
        attached = arg.substr(eq + 1);
      }
      option = find_name(spec, typed);
    } else if (arg.size() == 2) {
      option = find_alias(spec, arg[1]);
    }
    if (!option) mistake(spec, "unknown option '" + typed + "'");
    if (option->takes == Takes::Nothing) {
      if (attached) mistake(spec, "option '" + typed + "' takes no value");
      // Returning here skips the operand and required-option checks, so "--help" works even when
      // nothing else is given.
      if (option == &kHelp) {
        parsed.help = true;
        return parsed;
      }
      // A flag is stored with an empty value so that has() finds it.
      parsed.given.emplace_back(option->name, "");
    } else if (attached) {
      parsed.given.emplace_back(option->name, *attached);
    } else if (i + 1 < args.size()) {
      // The next word is taken even if it starts with '-', so "-o -x" gives -o the value "-x".
      parsed.given.emplace_back(option->name, args[++i]);
    } else {
      mistake(spec, "option '" + typed + "' needs a value (" + std::string(option->value_name) + ")");
    }
  }
  // With max_operands 1 and operands "a" and "b", the message names "b", the first one too many.
  if (parsed.operands.size() > spec.max_operands)
    mistake(spec, "unexpected argument '" + parsed.operands[spec.max_operands] + "'");
  if (parsed.operands.size() < spec.min_operands) mistake(spec, "missing " + spec.operands);
  for (const OptionSpec& o : spec.options)
    if (o.required && !parsed.has(o.name)) mistake(spec, "missing " + token(o));
  return parsed;
}

std::string synopsis(const CommandSpec& spec) {
  std::string options;
  for (const OptionSpec& o : spec.options) {
    options += ' ';
    options += o.required ? token(o) : '[' + token(o) + ']';
    if (o.repeats) options += "...";
  }
  const std::string operands = spec.operands.empty() ? "" : ' ' + spec.operands;
  return spec.program + (spec.options_first ? options + operands : operands + options);
}

std::string usage_text(const CommandSpec& spec) {
  std::string out = "usage: " + synopsis(spec) + '\n';
  paragraph(out, spec.about);
  std::vector<std::pair<std::string, std::string>> rows;
  auto add = [&](const OptionSpec& o) {
    std::string left = o.alias ? std::string{'-', o.alias} + ", " : std::string();
    left += o.name;
    if (o.takes == Takes::Value) left += ' ' + std::string(o.value_name);
    rows.emplace_back(left, std::string(o.help));
  };
  for (const OptionSpec& o : spec.options) add(o);
  add(kHelp);
  out += "\nOptions:\n" + two_columns(rows);
  paragraph(out, spec.details);
  return out;
}

CommandLine read_command_line(const CommandSpec& spec, std::span<const std::string> args, std::ostream& out,
                              std::ostream& err) {
  const bool needs_arguments =
      spec.min_operands > 0 ||
      std::any_of(spec.options.begin(), spec.options.end(), [](const OptionSpec& o) { return o.required; });
  // When nothing is required, an empty argument list is parsed as usual and the command gets empty
  // ParsedArgs.
  if (args.empty() && needs_arguments) {
    err << usage_text(spec);
    return {{}, 2};
  }
  CommandLine line;
  try {
    line.args = parse_args(spec, args);
  } catch (const UsageError& e) {
    err << e.what() << '\n';
    return {{}, 2};
  }
  if (line.args.help) {
    out << usage_text(spec);
    // exit_status stays empty unless help was asked for, and an empty status tells the caller to
    // go on running.
    line.exit_status = 0;
  }
  return line;
}

int usage_mistake(const CommandSpec& spec, const std::string& message, std::ostream& err) {
  err << spec.program << ": " << message << '\n';
  return 2;
}

std::string two_columns(const std::vector<std::pair<std::string, std::string>>& rows, std::size_t max_first) {
  std::size_t width = 0;
  // A first column longer than max_first is left out of the width, so one long name does not push
  // every description to the right.
  for (const auto& row : rows)
    if (row.first.size() <= max_first) width = std::max(width, row.first.size());
  const std::string indent(width + 4, ' ');
  std::string out;
  for (const auto& [first, second] : rows) {
    out += "  " + first;
    std::size_t at = 0;
    bool first_line = true;
    // The loop runs at least once, so a row with no description still gets its newline. Each '\n'
    // in the second column starts a new line at indent.
    while (at < second.size() || first_line) {
      const std::size_t end = std::min(second.find('\n', at), second.size());
      const std::string line = second.substr(at, end - at);
      // The padding width - first.size() + 2 puts the text at column width + 4, the same as
      // indent. For example, with width 10, "-o, --out" (9 characters) gets 3 spaces. A wider
      // first column starts its text on the next line instead.
      if (first_line && first.size() <= width) {
        if (!line.empty()) out += std::string(width - first.size() + 2, ' ') + line;
      } else if (!line.empty()) {
        out += '\n' + indent + line;
      }
      first_line = false;
      at = end + 1;
    }
    out += '\n';
  }
  return out;
}

}  // namespace kelvo::toolkit
