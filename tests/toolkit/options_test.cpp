// The tools' option parser: what a command line yields, the one line a
// mistake gets, the exit statuses, and the usage made from the table.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/toolkit/options.h"

namespace kelvo::toolkit {
namespace {

// --output takes a value and has the alias -o; the --key help runs over two lines; --search may be
// given more than once; --verbose has no takes field, and the cases below treat it as a flag that
// takes no value.
constexpr OptionSpec kBuildOptions[] = {
    {.name = "--output", .takes = Takes::Value, .help = "the issue to write", .value_name = "FILE", .alias = 'o'},
    {.name = "--key", .takes = Takes::Value, .help = "the scrambling key,\nfour hex digits", .value_name = "HEX"},
    {.name = "--search", .takes = Takes::Value, .help = "another directory", .value_name = "DIR", .repeats = true},
    {.name = "--verbose", .help = "say more"},
};
// Exactly one operand is allowed, so a second operand and an empty operand list are both mistakes.
const CommandSpec kBuild{.program = "kelvo-make build",
                         .operands = "MANIFEST",
                         .min_operands = 1,
                         .max_operands = 1,
                         .options = kBuildOptions,
                         .about = "Builds an issue.",
                         .details = "The manifest lists the articles."};

// -o is required, so unpack fails without it even when its one operand is present.
constexpr OptionSpec kUnpackOptions[] = {
    {.name = "--output", .takes = Takes::Value, .help = "where to", .value_name = "DIR", .alias = 'o', .required = true},
};
const CommandSpec kUnpack{.program = "kelvo-make unpack", .operands = "FILE", .min_operands = 1, .max_operands = 1,
                          .options = kUnpackOptions};

using Given = std::vector<std::pair<std::string, std::string>>;
using Strings = std::vector<std::string>;

struct ParseCase {
  const char* name;
  const CommandSpec* spec;
  Strings args;
  // Pairs are stored in command-line order under the long name, even when the alias was used; a
  // flag's value is "".
  Given given;        // what the line yields when it is right
  Strings operands;
  const char* error;  // the line a mistake gets, or nullptr
};

// Each case either parses and must match given and operands exactly, or throws a UsageError whose
// text must equal the case's error line.
TEST(Options, ParsesTheLineOrNamesTheMistake) {
  const std::vector<ParseCase> cases = {
      {"flag", &kBuild, {"m.toml", "--verbose"}, {{"--verbose", ""}}, {"m.toml"}, nullptr},
      {"value", &kBuild, {"--key", "4B17", "m.toml"}, {{"--key", "4B17"}}, {"m.toml"}, nullptr},
      {"=value", &kBuild, {"--key=0x4B17", "m.toml"}, {{"--key", "0x4B17"}}, {"m.toml"}, nullptr},
      {"empty =value", &kBuild, {"m.toml", "--key="}, {{"--key", ""}}, {"m.toml"}, nullptr},
      {"= inside the value", &kBuild, {"m.toml", "--output=a=b"}, {{"--output", "a=b"}}, {"m.toml"}, nullptr},
      {"short alias", &kBuild, {"-o", "x.exe", "m.toml"}, {{"--output", "x.exe"}}, {"m.toml"}, nullptr},
      {"a value that looks like an option", &kBuild, {"--key", "-1", "m.toml"}, {{"--key", "-1"}}, {"m.toml"}, nullptr},
      {"repeated, in order", &kBuild, {"--search", "a", "m.toml", "--search=b"}, {{"--search", "a"}, {"--search", "b"}},
       {"m.toml"}, nullptr},
      {"-- ends the options", &kBuild, {"--verbose", "--", "--key"}, {{"--verbose", ""}}, {"--key"}, nullptr},
      {"- alone is an operand", &kBuild, {"-"}, {}, {"-"}, nullptr},
      {"required option given", &kUnpack, {"i.exe", "-o", "out"}, {{"--output", "out"}}, {"i.exe"}, nullptr},
      {"unknown option", &kBuild, {"m.toml", "--x"}, {}, {}, "kelvo-make build: unknown option '--x'"},
      {"unknown option with a value", &kBuild, {"--x=1", "m.toml"}, {}, {}, "kelvo-make build: unknown option '--x'"},
      {"unknown short option", &kBuild, {"-q", "m.toml"}, {}, {}, "kelvo-make build: unknown option '-q'"},
      {"short option run together", &kBuild, {"-ox.exe", "m.toml"}, {}, {}, "kelvo-make build: unknown option '-ox.exe'"},
      {"missing value", &kBuild, {"m.toml", "--key"}, {}, {}, "kelvo-make build: option '--key' needs a value (HEX)"},
      {"missing value of an alias", &kBuild, {"m.toml", "-o"}, {}, {}, "kelvo-make build: option '-o' needs a value (FILE)"},
      {"value for a flag", &kBuild, {"m.toml", "--verbose=yes"}, {}, {}, "kelvo-make build: option '--verbose' takes no value"},
      {"operand too many", &kBuild, {"a.toml", "b.toml"}, {}, {}, "kelvo-make build: unexpected argument 'b.toml'"},
      {"operand after --", &kBuild, {"a.toml", "--", "-b"}, {}, {}, "kelvo-make build: unexpected argument '-b'"},
      {"missing operand", &kBuild, {"--verbose"}, {}, {}, "kelvo-make build: missing MANIFEST"},
      {"missing required option", &kUnpack, {"i.exe"}, {}, {}, "kelvo-make unpack: missing -o DIR"},
  };
  for (const ParseCase& c : cases) {
    try {
      const ParsedArgs parsed = parse_args(*c.spec, c.args);
      // This fails when a case that expects a mistake is accepted.
      EXPECT_EQ(c.error, nullptr) << c.name << ": accepted";
      EXPECT_FALSE(parsed.help) << c.name;
      EXPECT_EQ(parsed.given, c.given) << c.name;
      EXPECT_EQ(parsed.operands, c.operands) << c.name;
    } catch (const UsageError& e) {
      // For a case that should be accepted, c.error is null, so the comparison with "(accepted)"
      // fails and prints the unexpected message.
      EXPECT_STREQ(e.what(), c.error ? c.error : "(accepted)") << c.name;
    }
  }
}

TEST(Options, ReadsValuesByTheirLongName) {
  // Here -o a.exe and then --output b.exe both set --output, and the later one wins.
  const ParsedArgs parsed = parse_args(kBuild, Strings{"-o", "a.exe", "m", "--search", "x", "--output", "b.exe", "--search", "y"});
  // value() returns the last value given for the name, values() returns every value in order, and
  // an absent option yields nullopt.
  EXPECT_EQ(parsed.value("--output"), "b.exe");  // the last one counts
  EXPECT_EQ(parsed.values("--search"), (Strings{"x", "y"}));
  EXPECT_EQ(parsed.value("--key"), std::nullopt);
  EXPECT_FALSE(parsed.has("--verbose"));
  EXPECT_TRUE(parsed.has("--search"));
}

struct LineCase {
  const char* name;
  Strings args;
  // nullopt means the line was accepted and the tool goes on; a number is the status to exit with.
  std::optional<int> status;
  bool usage_out, usage_err;  // the usage on stdout or stderr
  const char* err;            // what stderr gets otherwise ("" nothing)
};

// Help anywhere on the line wins, even before a later mistake, and prints usage to stdout with
// status 0; an empty line prints usage to stderr with status 2; any other mistake writes one
// "program: message" line to stderr with status 2.
TEST(Options, CommandLineStopsWithStatusAndMessage) {
  const std::vector<LineCase> cases = {
      {"right", {"m.toml"}, std::nullopt, false, false, ""},
      {"--help", {"--help"}, 0, true, false, ""},
      {"-h before a mistake", {"-h", "--x"}, 0, true, false, ""},
      {"--help after operands", {"m.toml", "--help"}, 0, true, false, ""},
      {"nothing at all", {}, 2, false, true, ""},
      {"a mistake: one line", {"m.toml", "--x"}, 2, false, false, "kelvo-make build: unknown option '--x'\n"},
  };
  for (const LineCase& c : cases) {
    std::ostringstream out, err;
    // out and err are separate streams, so each case can check which stream received the usage.
    const CommandLine line = read_command_line(kBuild, c.args, out, err);
    EXPECT_EQ(line.exit_status, c.status) << c.name;
    EXPECT_EQ(out.str(), c.usage_out ? usage_text(kBuild) : "") << c.name;
    EXPECT_EQ(err.str(), c.usage_err ? usage_text(kBuild) : c.err) << c.name;
  }
  std::ostringstream err;
  // usage_mistake reports a tool's own check on a value in the same one-line form and returns the
  // same status 2 as a parse mistake.
  EXPECT_EQ(usage_mistake(kBuild, "--key takes four hex digits, not 'x'", err), 2);
  EXPECT_EQ(err.str(), "kelvo-make build: --key takes four hex digits, not 'x'\n");
}

// The synopsis lists the operand first and then the options in table order, with "..." after a
// repeating option; the help column starts two spaces after the widest entry, a multi-line help
// keeps that column, -h, --help is added last, and the details follow after a blank line.
TEST(Options, UsageComesFromTheTable) {
  EXPECT_EQ(usage_text(kBuild),
            "usage: kelvo-make build MANIFEST [-o FILE] [--key HEX] [--search DIR]... [--verbose]\n"
            "\n"
            "Builds an issue.\n"
            "\n"
            "Options:\n"
            "  -o, --output FILE  the issue to write\n"
            "  --key HEX          the scrambling key,\n"
            "                     four hex digits\n"
            "  --search DIR       another directory\n"
            "  --verbose          say more\n"
            "  -h, --help         show this help\n"
            "\n"
            "The manifest lists the articles.\n");
  // A required option appears without brackets, in its alias form.
  EXPECT_EQ(synopsis(kUnpack), "kelvo-make unpack FILE -o DIR");
  constexpr OptionSpec kMainOptions[] = {{.name = "--version"}};
  // options_first places the options before the operands in the synopsis.
  EXPECT_EQ(synopsis({.program = "kelvo-make", .operands = "COMMAND [ARGS]", .options = kMainOptions, .options_first = true}),
            "kelvo-make [--version] COMMAND [ARGS]");
}

TEST(Options, TwoColumnsPutALongFirstColumnOnItsOwnLine) {
  // Width 16 puts the second column at indent 2 plus 16: "build MANIFEST" is 14 characters, so it
  // gets two padding spaces. A longer first column stands alone, and its text starts on the next
  // line at that column. An empty second column leaves no trailing spaces.
  EXPECT_EQ(two_columns({{"build MANIFEST", "make an issue"}, {"render SONG -o OUT.wav [--sound CARD]", "play a song\ninto a file"},
                         {"list", ""}},
                        16),
            "  build MANIFEST  make an issue\n"
            "  render SONG -o OUT.wav [--sound CARD]\n"
            "                  play a song\n"
            "                  into a file\n"
            "  list\n");
}

}  // namespace
}  // namespace kelvo::toolkit
