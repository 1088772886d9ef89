// The host's command line: what stays with the host, what reaches DOS, and
// the values each option refuses.
#include "frontend/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::frontend {
namespace {

// Lets each test pass a braced list of words straight to parse_options.
ParseResult parse(std::vector<std::string_view> args) {
  return parse_options(args);
}

// One word that makes a tail one character longer than DOS takes.
const std::string kTooLongWord(126, 'x');

// The tail is empty or begins with a blank before the first DOS word; the prompt is the program
// name followed by that tail.
struct TailCase {
  const char* name;
  std::vector<std::string_view> args;
  std::string tail;
  std::string prompt;
};

class CommandTail : public testing::TestWithParam<TailCase> {};

// Both the tail and the prompt line are checked, so a host option that leaked into either one
// fails.
TEST_P(CommandTail, HostOptionsNeverReachDos) {
  const TailCase& c = GetParam();
  ParseResult r = parse(c.args);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.options.command_tail(), c.tail);
  EXPECT_EQ(r.options.command_line(), c.prompt);
}

// "--script" takes the next word "esc" as its value, while "--scroll-lock" takes none, so "more"
// goes to DOS; the DOS words keep their order, joined by single blanks.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandTail,
    testing::Values(TailCase{"no_arguments", {}, "", "kelvo17"},
                    TailCase{"dos_switch_alone", {"/c"}, " /c", "kelvo17 /c"},
                    TailCase{"host_option_before", {"--headless", "/c"}, " /c", "kelvo17 /c"},
                    TailCase{"host_option_after", {"/c", "--headless"}, " /c", "kelvo17 /c"},
                    TailCase{"host_options_between_dos_words",
                             {"--script", "esc", "x/cy", "--scroll-lock", "more"},
                             " x/cy more",
                             "kelvo17 x/cy more"},
                    // A value is taken whole, even when it looks like a DOS switch.
                    TailCase{"value_looking_like_a_switch", {"--script", "/c"}, "", "kelvo17"},
                    TailCase{"value_joined_by_equals", {"--key=4b17", "/C"}, " /C", "kelvo17 /C"},
                    // Single-dash words are the reader's, as DOS programs take them.
                    TailCase{"single_dash_word", {"-c", "/c"}, " -c /c", "kelvo17 -c /c"},
                    // After a lone "--" everything goes to DOS.
                    TailCase{"all_after_double_dash",
                             {"--", "--headless", "/c"},
                             " --headless /c",
                             "kelvo17 --headless /c"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every option here belongs to the host, so dos_args stays empty. Both value forms are used
// ("--max-frames=900" and "--scale 3"), and "sbpro:220,7,1" gives port 0x220 with IRQ 7 and DMA 1.
TEST(Options, ValuesOfHostOptions) {
  ParseResult r = parse({"--headless", "--script", "wait:5 esc", "--max-frames=900", "--scroll-lock",
                         "--clock", "07:05:09", "--still-clock", "--magazine", "issue2.exe", "--scale", "3", "--fullscreen",
                         "--sound", "sbpro:220,7,1", "--wav", "out.wav", "--module", "song.kmi"});
  ASSERT_TRUE(r.ok()) << r.error;
  const Options& o = r.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.script, "wait:5 esc");
  EXPECT_TRUE(o.script_file.empty());
  EXPECT_EQ(o.max_frames, 900u);
  EXPECT_TRUE(o.scroll_lock);
  ASSERT_TRUE(o.clock_hms);
  EXPECT_EQ(*o.clock_hms, (std::array<int, 3>{7, 5, 9}));
  EXPECT_TRUE(o.still_clock);
  EXPECT_EQ(o.magazine, "issue2.exe");
  EXPECT_EQ(o.scale, 3);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_EQ(o.sound.card, platform::CardKind::SbPro);
  EXPECT_EQ(o.sound.port, 0x220);
  EXPECT_EQ(o.sound.irq, 7);
  EXPECT_EQ(o.sound.dma, 1);
  EXPECT_EQ(o.wav, "out.wav");
  EXPECT_EQ(o.module, "song.kmi");
  EXPECT_TRUE(o.dos_args.empty());
}

// A leading '@' names a file. The later --script replaces the earlier inline one, leaving script
// empty and script_file "demo.txt" without the '@'.
TEST(Options, ScriptFromFileAndLastOneWins) {
  ParseResult r = parse({"--script", "esc", "--script", "@demo.txt"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.options.script_file, "demo.txt");
  EXPECT_TRUE(r.options.script.empty());
}

// A headless run without --max-frames gets kDefaultMaxFrames, and a window run gets no limit. An
// explicit count applies even without --headless.
TEST(Options, FrameLimitDefaultsOnlyForHeadlessRuns) {
  EXPECT_EQ(parse({"--headless"}).options.frame_limit(), kDefaultMaxFrames);
  EXPECT_EQ(parse({}).options.frame_limit(), std::nullopt);
  EXPECT_EQ(parse({"--max-frames", "7"}).options.frame_limit(), 7u);
}

// --help wins over --version in either order, and a DOS word alone leaves the action at Run.
TEST(Options, HelpAndVersion) {
  EXPECT_EQ(parse({"--help"}).options.action, Options::Action::Help);
  EXPECT_EQ(parse({"--version"}).options.action, Options::Action::Version);
  EXPECT_EQ(parse({"--version", "--help"}).options.action, Options::Action::Help);
  EXPECT_EQ(parse({"/c"}).options.action, Options::Action::Run);
}

// -h is the host's help and never reaches the DOS command tail; /? and every
// other short argument still do, and after "--" so does -h.
TEST(Options, ShortHelpIsTheHostsAndOnlyBeforeTheEnd) {
  ParseResult h = parse({"-h", "/c"});
  EXPECT_EQ(h.options.action, Options::Action::Help);
  EXPECT_EQ(h.options.command_tail(), " /c");
  ParseResult reader = parse({"/?", "-x"});
  EXPECT_EQ(reader.options.action, Options::Action::Run);
  EXPECT_EQ(reader.options.command_tail(), " /? -x");
  ParseResult passed = parse({"--", "-h"});
  EXPECT_EQ(passed.options.action, Options::Action::Run);
  EXPECT_EQ(passed.options.command_tail(), " -h");
}

// Both value forms, "--fit sharp" and "--fit=integer", are accepted.
TEST(Options, FitDefaultsToWholeFactors) {
  EXPECT_EQ(parse({}).options.fit, Fit::Integer);
  EXPECT_EQ(parse({"--fit", "sharp"}).options.fit, Fit::Sharp);
  EXPECT_EQ(parse({"--fit=integer"}).options.fit, Fit::Integer);
}

// The help text must name both fit modes, the short -h, --aspect and the 720x400 example.
TEST(Options, HelpGivesTheWindowDefaults) {
  const std::string help = usage_text();
  EXPECT_NE(help.find("-h, --help"), std::string::npos);
  EXPECT_NE(help.find("--fit MODE"), std::string::npos);
  EXPECT_NE(help.find("integer keeps"), std::string::npos);
  EXPECT_NE(help.find("largest that fits"), std::string::npos);
  EXPECT_NE(help.find("--aspect"), std::string::npos);
  EXPECT_NE(help.find("720x400 gives 720x540"), std::string::npos);
}

struct KeyCase {
  std::string_view text;
  std::optional<std::uint16_t> key;  // nullopt: refused
};

class ArchiveKey : public testing::TestWithParam<KeyCase> {};

// Only exactly four hex digits are accepted, with an optional 0x or 0X before them. Three or five
// digits, a sign, a non-hex digit, a bare or doubled prefix, or empty text are all refused, with
// an error naming --key.
TEST_P(ArchiveKey, FourHexDigitsWithOrWithout0x) {
  ParseResult r = parse({"--key", GetParam().text});
  if (GetParam().key) {
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.options.archive_key, GetParam().key);
  } else {
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("--key"), std::string::npos) << r.error;
  }
}

// "0X00ff" gives 0x00FF and FFFF is accepted, while "0x4B1" is refused because the prefix does not
// count toward the four digits.
INSTANTIATE_TEST_SUITE_P(Options, ArchiveKey,
                         testing::Values(KeyCase{"4B17", 0x4B17}, KeyCase{"4b17", 0x4B17},
                                         KeyCase{"0x4b17", 0x4B17}, KeyCase{"0X00ff", 0x00FF},
                                         KeyCase{"0000", 0x0000}, KeyCase{"FFFF", 0xFFFF}, KeyCase{"4B1", {}},
                                         KeyCase{"4B170", {}}, KeyCase{"0x4B1", {}}, KeyCase{"0x", {}},
                                         KeyCase{"4G17", {}}, KeyCase{"-4B1", {}}, KeyCase{"+4B1", {}},
                                         KeyCase{"", {}}, KeyCase{"0x0x12", {}}),
                         // "accepts_0x4b17", "refuses_minus4B1": the text as typed.
                         [](const auto& info) {
                           // '-' and '+' are not allowed in test names, so they are spelt "minus"
                           // and "plus", and empty text becomes "refuses_empty".
                           std::string name = info.param.key ? "accepts_" : "refuses_";
                           if (info.param.text.empty()) return name + "empty";
                           for (const char c : info.param.text)
                             name += c == '-' ? "minus" : c == '+' ? "plus" : std::string(1, c);
                           return name;
                         });

struct BadCase {
  const char* name;
  std::vector<std::string_view> args;
  std::string_view names;  // the error line must name this
};

class BadCommandLine : public testing::TestWithParam<BadCase> {};

// Only the given fragment must appear in the error line, not its whole wording.
TEST_P(BadCommandLine, IsRefusedWithAMessageNamingTheFault) {
  ParseResult r = parse(GetParam().args);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error.find(GetParam().names), std::string::npos) << r.error;
}

// A refused value is quoted in the message ("'0'", "'12x'", "'adlib' for --sound"), and --scale
// accepts 1 to 8 only. --clock needs exactly three fields of one or two digits each, within 0-23,
// 0-59 and 0-59.
INSTANTIATE_TEST_SUITE_P(
    Options, BadCommandLine,
    testing::Values(BadCase{"unknown_option", {"--frobnicate"}, "'--frobnicate'"},
                    BadCase{"misspelt_option", {"--headles"}, "'--headles'"},
                    BadCase{"script_without_value", {"--script"}, "requires a value"},
                    BadCase{"max_frames_without_value", {"--headless", "--max-frames"}, "'--max-frames'"},
                    BadCase{"switch_given_a_value", {"--headless=yes"}, "takes no value"},
                    BadCase{"script_file_without_name", {"--script", "@"}, "file name"},
                    BadCase{"max_frames_zero", {"--max-frames", "0"}, "'0'"},
                    BadCase{"max_frames_negative", {"--max-frames", "-5"}, "'-5'"},
                    BadCase{"max_frames_not_a_number", {"--max-frames", "12x"}, "'12x'"},
                    BadCase{"max_frames_too_large", {"--max-frames", "99999999999999999999"}, "--max-frames"},
                    BadCase{"scale_zero", {"--scale", "0"}, "--scale"},
                    BadCase{"scale_9", {"--scale", "9"}, "--scale"},
                    BadCase{"scale_16_names_the_range", {"--scale", "16"}, "1 to 8"},
                    BadCase{"clock_hour_24", {"--clock", "24:00:00"}, "--clock"},
                    BadCase{"clock_minute_60", {"--clock", "12:60:00"}, "--clock"},
                    BadCase{"clock_second_60", {"--clock", "12:00:60"}, "--clock"},
                    BadCase{"clock_without_seconds", {"--clock", "12:00"}, "--clock"},
                    BadCase{"clock_with_four_fields", {"--clock", "12:00:00:00"}, "--clock"},
                    BadCase{"clock_empty_minutes", {"--clock", "1::00"}, "--clock"},
                    BadCase{"clock_three_digit_hour", {"--clock", "123:00:00"}, "--clock"},
                    BadCase{"magazine_empty", {"--magazine="}, "--magazine"},
                    BadCase{"sound_unknown_card", {"--sound", "adlib"}, "'adlib' for --sound"},
                    BadCase{"fit_unknown", {"--fit", "stretch"}, "'stretch' for --fit"},
                    // DOS keeps at most 126 characters of command tail.
                    BadCase{"dos_tail_over_126_characters", {kTooLongWord}, "126"}),
    [](const auto& info) { return std::string(info.param.name); });

// The tail is the word plus its leading blank, so 125 characters give 126 and are accepted.
// kTooLongWord's 126 give 127 and are refused.
TEST(Options, LongestCommandTailDosTakes) {
  std::string word(125, 'x');  // with its leading blank: 126 characters
  ParseResult r = parse({word});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.options.command_tail().size(), kMaxCommandTail);
}

// Single-digit fields are accepted, and 23:59:59 is the top value each field allows.
TEST(Options, ClockFieldsMayHaveOneDigit) {
  ParseResult r = parse({"--clock", "0:0:0"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(*r.options.clock_hms, (std::array<int, 3>{0, 0, 0}));
  r = parse({"--clock", "23:59:59"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(*r.options.clock_hms, (std::array<int, 3>{23, 59, 59}));
}

}  // namespace
}  // namespace kelvo::frontend
