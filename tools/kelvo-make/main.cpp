// kelvo-make: the magazine maker's tool.
#include <iostream>
#include <string>

#include "tools/kelvo-make/commands.h"
#include "tools/toolkit/files.h"

namespace {

using namespace kelvo::make;
namespace toolkit = kelvo::toolkit;

// One row of the command table: the group it is listed under, the word that selects it, its
// one-line summary, a function giving its option table, and its runner, which receives the
// arguments after the command word.
struct Command {
  const char* group;
  const char* name;
  const char* summary;
  const toolkit::CommandSpec& (*spec)();
  int (*run)(const Args&);
};

// command_list starts a new heading each time the group changes, so a group's commands must stay
// next to each other here, or its heading is printed twice.
constexpr Command kCommands[] = {
    {"Issues", "build", "make an issue from a manifest (TOML)", build_command, cmd_build},
    {"Issues", "list", "show an issue's articles, pages and pictures", list_command, cmd_list},
    {"Issues", "unpack", "write an issue back out as a manifest and pages", unpack_command, cmd_unpack},
    {"Issues", "picture", "convert a PNG to a PCX the reader shows", picture_command, cmd_picture},
    {"Issues", "preview", "write a page as the reader shows it, as PNG", preview_command, cmd_preview},
    {"Music", "module", "convert a ProTracker module to a module image", module_command, cmd_module},
    {"Music", "render", "play a song on an emulated card into a WAV file", render_command, cmd_render},
    {"Music", "play", "play a song through the speakers", play_command, cmd_play},
};

constexpr toolkit::OptionSpec kOptions[] = {{.name = "--version", .help = "print the version"}};

// The commands by group, each with its synopsis (from its own table) and
// what it is for.
std::string command_list() {
  std::string out;
  std::string group;
  std::vector<std::pair<std::string, std::string>> rows;
  // Writes the rows gathered so far under the current group heading, with a blank line before
  // every group but the first. It runs on each change of group and once more after the loop, for
  // the last group.
  const auto flush = [&] {
    if (!rows.empty()) out += (out.empty() ? "" : "\n") + group + ":\n" + toolkit::two_columns(rows, 0);
    rows.clear();
  };
  for (const Command& c : kCommands) {
    // c.group is a C string and group a std::string, so this compares their text. The empty
    // starting group differs from the first command's group, so the first pass only sets the
    // heading.
    if (c.group != group) {
      flush();
      group = c.group;
    }
    std::string line = toolkit::synopsis(c.spec());
    // The synopsis begins with the program name and a space. Cutting through the first space
    // leaves, for example, "build ...". If there is no space, find gives npos, npos + 1 wraps to
    // 0, and nothing is erased.
    line.erase(0, line.find(' ') + 1);  // without "kelvo-make "
    rows.emplace_back(line, c.summary);
  }
  flush();
  return out + "\n'kelvo-make COMMAND --help' tells more about each command.\n";
}

// The spec is built once, on the first call, so command_list runs only once however often usage is
// shown.
const toolkit::CommandSpec& main_command() {
  static const toolkit::CommandSpec spec{.program = "kelvo-make",
                                         .operands = "COMMAND [ARGS]",
                                         .options = kOptions,
                                         .about = "The magazine maker's tool: issues from ordinary files, and their music.\n",
                                         .details = command_list(),
                                         .options_first = true};
  return spec;
}

// Only the first argument can select a command, and the command gets everything after it. Anything
// else is handled as the tool's own options, which go before any command.
int run(const Args& args) {
  if (args.empty()) {
    std::cerr << toolkit::usage_text(main_command());
    return 2;
  }
  for (const Command& c : kCommands)
    if (args[0] == c.name) return c.run(Args(args.begin() + 1, args.end()));
  // A word without a leading '-' cannot be one of the tool's own options, so it is reported as an
  // unknown command with usage and status 2.
  if (!args[0].starts_with('-')) {
    std::cerr << "kelvo-make: unknown command '" << args[0] << "'\n" << toolkit::usage_text(main_command());
    return 2;
  }
  const toolkit::CommandLine line = toolkit::read_command_line(main_command(), args, std::cout, std::cerr);
  // read_command_line gives a status when it has already answered, as with a usage mistake or a
  // request for help, and run returns it as it is.
  if (line.exit_status) return *line.exit_status;
  // KELVO_VERSION is joined to the literals at compile time, so it must expand to a string
  // literal.
  if (line.args.has("--version")) std::cout << "kelvo-make " KELVO_VERSION "\n";
  return 0;
}

}  // namespace

// The status is decided only once standard output is known to have arrived:
// "kelvo-make list > /dev/full" is a failure, not a listing.
int main(int argc, char** argv) {
  const int status = run(Args(argv + 1, argv + argc));
  try {
    toolkit::finish_standard_output();
  } catch (const toolkit::ToolError& e) {
    std::cerr << "kelvo-make: " << e.what() << '\n';
    // A failed flush turns success into status 1 but keeps any failure status the command already
    // returned.
    return status == 0 ? 1 : status;
  }
  return status;
}
