// The page's URL parameters give the reader the same choices as the native
// command line, checked by the same parser.
#include "frontend/web/web_query.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kelvo::frontend::web {
namespace {

// The leading '?' is dropped, '+' becomes a space and %3A becomes ':'. The empty piece between
// "&&" yields nothing, which leaves four parameters out of five pieces, and "flag" without '='
// gets an empty value.
TEST(WebQuery, SplitsAndDecodesParameters) {
  const auto params = split_query("?script=down+enter+wait%3A60&&clock=12:34:56&flag&bad=%zz%4");
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[0], (std::pair<std::string, std::string>{"script", "down enter wait:60"}));
  EXPECT_EQ(params[1], (std::pair<std::string, std::string>{"clock", "12:34:56"}));
  EXPECT_EQ(params[2], (std::pair<std::string, std::string>{"flag", ""}));
  // A broken escape is kept as written, not turned into some other byte.
  EXPECT_EQ(params[3], (std::pair<std::string, std::string>{"bad", "%zz%4"}));
}

// The key value is read as hex, the dos value reaches the command tail with one leading space, and
// the sound card must equal the one the native parser gives.
TEST(WebQuery, EveryParameterReachesItsOption) {
  const ParseResult r = options_from_query(
      "sound=sbpro&clock=23:59:58&scrolllock=1&key=4B17&script=down+shot:a.png&headless=true&maxframes=900&dos=/c");
  ASSERT_TRUE(r.ok()) << r.error;
  const Options& o = r.options;
  EXPECT_TRUE(o.headless);
  EXPECT_TRUE(o.scroll_lock);
  EXPECT_EQ(o.script, "down shot:a.png");
  ASSERT_TRUE(o.clock_hms.has_value());
  EXPECT_EQ(*o.clock_hms, (std::array<int, 3>{23, 59, 58}));
  ASSERT_TRUE(o.archive_key.has_value());
  EXPECT_EQ(*o.archive_key, 0x4B17);
  EXPECT_EQ(o.frame_limit(), std::optional<std::uint64_t>(900));
  EXPECT_EQ(o.command_tail(), " /c");
  // The same card the native --sound sbpro gives.
  const ParseResult native = parse_options(std::vector<std::string_view>{"--sound", "sbpro"});
  ASSERT_TRUE(native.ok());
  EXPECT_EQ(o.sound.card, native.options.sound.card);
}

// An empty query has to leave the flags off, leave the frame limit unset and give the native
// parser's default card.
TEST(WebQuery, NoParametersIsTheNativeDefault) {
  const ParseResult web = options_from_query("");
  const ParseResult native = parse_options(std::vector<std::string_view>{});
  ASSERT_TRUE(web.ok());
  EXPECT_FALSE(web.options.headless);
  EXPECT_FALSE(web.options.scroll_lock);
  EXPECT_EQ(web.options.sound.card, native.options.sound.card);
  EXPECT_EQ(web.options.frame_limit(), std::nullopt);
}

// "0" and "false" both turn a flag off, and unknown names such as utm_source are ignored rather
// than reported as errors.
TEST(WebQuery, FlagsOffAndUnknownParametersChangeNothing) {
  const ParseResult r = options_from_query("headless=0&scrolllock=false&magazine=issue2.exe&utm_source=x");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_FALSE(r.options.headless);
  EXPECT_FALSE(r.options.scroll_lock);
  EXPECT_TRUE(r.options.magazine.empty());  // the page fetches it; the reader always opens kelvo17.exe
}

// A value beginning with "--" is kept as text and is never read as an option: headless stays off
// and the text goes to the command tail.
TEST(WebQuery, AValueThatLooksLikeAnOptionStaysAValue) {
  const ParseResult r = options_from_query("dos=--headless");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_FALSE(r.options.headless);
  EXPECT_EQ(r.options.command_tail(), " --headless");
}

// The name field becomes the suffix of the generated test name, and PrintTo shows the query in
// failure output.
struct BadQuery {
  const char* name;
  const char* query;
  const char* names;  // the parameter the message must name
  friend void PrintTo(const BadQuery& q, std::ostream* os) { *os << q.query; }
};

class WebQueryErrors : public ::testing::TestWithParam<BadQuery> {};

// The error has to name the web parameter and must not contain "--", which keeps the native option
// spelling out of what the page shows.
TEST_P(WebQueryErrors, NameTheParameter) {
  const ParseResult r = options_from_query(GetParam().query);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error.find(GetParam().names), std::string::npos) << r.error;
  EXPECT_EQ(r.error.find("--"), std::string::npos) << r.error;
}

// The bad queries are an unknown card, an hour of 24, a key that is not hex, a flag that is
// neither on nor off, and a frame limit of zero.
INSTANTIATE_TEST_SUITE_P(Queries, WebQueryErrors,
                         ::testing::Values(BadQuery{"UnknownCard", "sound=adlib", "sound"},
                                           BadQuery{"ClockOutOfRange", "clock=24:00:00", "clock"},
                                           BadQuery{"KeyNotHex", "key=XYZW", "key"},
                                           BadQuery{"FlagNotABoolean", "headless=maybe", "headless"},
                                           BadQuery{"ZeroFrames", "maxframes=0", "maxframes"}),
                         [](const ::testing::TestParamInfo<BadQuery>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::frontend::web
