// Key scripts: every token kind, and faults found before the run starts.
#include "frontend/key_script.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace kelvo::frontend {
namespace {

using platform::Key;
using Kind = ScriptStep::Kind;

struct TokenCase {
  std::string_view token;
  Kind kind;
  // The key is read only for Press steps, so Esc is a placeholder default that the other kinds
  // never compare.
  Key key = Key::Esc;
  std::uint64_t frames = 0;
  // The path is compared for every kind that is neither Press nor Wait, so Idle cases also check
  // that their path stays empty.
  std::string_view path = "";
};

class ScriptToken : public testing::TestWithParam<TokenCase> {};

TEST_P(ScriptToken, ParsesToItsStep) {
  const TokenCase& c = GetParam();
  // Each token alone must yield exactly one step; the ASSERT stops the test before s[0] is read
  // when the parser returns none or several.
  KeyScript s = parse_key_script(c.token);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].kind, c.kind);
  if (c.kind == Kind::Press) {
    EXPECT_EQ(s[0].key, c.key);
  } else if (c.kind == Kind::Wait) {
    EXPECT_EQ(s[0].frames, c.frames);
  } else {
    EXPECT_EQ(s[0].path, c.path);
  }
}

// Key names, verbs and the letters of a hex code match in any case ("ESC", "WAIT:7", "0x1C"),
// while the file after shot: or text: keeps its case and any further colons, as "out/a:b.png"
// shows.
INSTANTIATE_TEST_SUITE_P(
    KeyScript, ScriptToken,
    testing::Values(
        TokenCase{"esc", Kind::Press, Key::Esc}, TokenCase{"ESC", Kind::Press, Key::Esc},
        TokenCase{"enter", Kind::Press, Key::Enter}, TokenCase{"up", Kind::Press, Key::Up},
        TokenCase{"down", Kind::Press, Key::Down}, TokenCase{"left", Kind::Press, Key::Left},
        TokenCase{"right", Kind::Press, Key::Right}, TokenCase{"space", Kind::Press, Key::Space},
        TokenCase{"tab", Kind::Press, Key::Tab}, TokenCase{"f1", Kind::Press, Key::F1},
        TokenCase{"f10", Kind::Press, Key::F10}, TokenCase{"F12", Kind::Press, Key::F12},
        TokenCase{"numlock", Kind::Press, Key::NumLock}, TokenCase{"kpminus", Kind::Press, Key::KpMinus},
        TokenCase{"kpplus", Kind::Press, Key::KpPlus}, TokenCase{"scrolllock", Kind::Press, Key::ScrollLock},
        TokenCase{"pause", Kind::Press, Key::Pause}, TokenCase{"a", Kind::Press, Key::A},
        TokenCase{"z", Kind::Press, Key::Z}, TokenCase{"0", Kind::Press, Key::Digit0},
        TokenCase{"3", Kind::Press, Key::Digit3},
        // A raw make code is the main-block key that sends it.
        TokenCase{"0x1c", Kind::Press, Key::Enter}, TokenCase{"0x1C", Kind::Press, Key::Enter},
        TokenCase{"0x48", Kind::Press, Key::Kp8}, TokenCase{"0x01", Kind::Press, Key::Esc},
        TokenCase{"wait:0", Kind::Wait, Key::Esc, 0}, TokenCase{"wait:100", Kind::Wait, Key::Esc, 100},
        TokenCase{"WAIT:7", Kind::Wait, Key::Esc, 7}, TokenCase{"idle", Kind::Idle, Key::Esc, 0, ""},
        TokenCase{"IDLE", Kind::Idle, Key::Esc, 0, ""},
        TokenCase{"shot:Frame.png", Kind::Shot, Key::Esc, 0, "Frame.png"},
        TokenCase{"shot:out/a:b.png", Kind::Shot, Key::Esc, 0, "out/a:b.png"},
        TokenCase{"text:T.BIN", Kind::Text, Key::Esc, 0, "T.BIN"}),
    // "key_ESC", "wait_100", "shot_out_a_b_png": the token, other characters as '_'.
    [](const auto& info) {
      // Wait, idle, shot and text tokens already begin with their verb, so only key presses get a
      // prefix.
      std::string name = info.param.kind == Kind::Press ? "key_" : "";
      // Test names may hold only letters, digits and '_'; the cast to unsigned char keeps
      // std::isalnum defined for bytes above 127.
      for (const char c : info.param.token) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Spaces, tabs, LF and CRLF all separate tokens, and leading or trailing white space adds no step:
// the eight tokens are 3, 2, 5, wait:2, text:t.bin, 1, wait:100 and esc.
TEST(KeyScript, TokensKeepTheirOrderAcrossAnyWhiteSpace) {
  KeyScript s = parse_key_script("  3 2\t5\n wait:2\r\ntext:t.bin 1 wait:100 esc\n");
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[0].key, Key::Digit3);
  EXPECT_EQ(s[1].key, Key::Digit2);
  EXPECT_EQ(s[2].key, Key::Digit5);
  EXPECT_EQ(s[3].frames, 2u);
  EXPECT_EQ(s[4].path, "t.bin");
  EXPECT_EQ(s[5].key, Key::Digit1);
  EXPECT_EQ(s[6].frames, 100u);
  EXPECT_EQ(s[7].key, Key::Esc);
}

// The two comments and the bare "#" line add nothing, leaving down, enter, wait:60 and esc.
TEST(KeyScript, CommentsRunToTheEndOfTheLine) {
  KeyScript s = parse_key_script("# open the guide\ndown enter # and read\n#\nwait:60 esc");
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].key, Key::Down);
  EXPECT_EQ(s[1].key, Key::Enter);
  EXPECT_EQ(s[2].frames, 60u);
  EXPECT_EQ(s[3].key, Key::Esc);
}

// A script of nothing, or of white space alone, is not an error.
TEST(KeyScript, EmptyScriptHasNoSteps) {
  EXPECT_TRUE(parse_key_script("").empty());
  EXPECT_TRUE(parse_key_script(" \n\t ").empty());
}

struct BadToken {
  const char* name;
  std::string_view script;
  std::string_view where;  // the message must say this
};

class BadScript : public testing::TestWithParam<BadToken> {};

// The test passes only when KeyScriptError is thrown and its message holds the expected text;
// returning normally reaches FAIL, and any other exception escapes the catch and fails the test.
TEST_P(BadScript, FailsNamingTokenAndPosition) {
  try {
    parse_key_script(GetParam().script);
    FAIL() << "accepted: " << GetParam().script;
  } catch (const KeyScriptError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().where), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(KeyScript, BadScript,
                         testing::Values(BadToken{"unknown_key", "esc escape",
                                                  "token 2 'escape' (line 1, column 5) names no key"},
                                         BadToken{"unknown_key_on_line_2", "wait:5\n  f13",
                                                  "token 2 'f13' (line 2, column 3) names no key"},
                                         BadToken{"break_code_80", "0x80", "token 1 '0x80'"},
                                         BadToken{"code_00", "0x00", "token 1 '0x00'"},
                                         BadToken{"bad_hex_digit", "0x1g", "token 1 '0x1g'"},
                                         BadToken{"hex_without_digits", "0x", "token 1 '0x'"},
                                         BadToken{"wait_without_count", "wait:", "token 1 'wait:'"},
                                         BadToken{"wait_negative", "wait:-1", "token 1 'wait:-1'"},
                                         BadToken{"wait_not_a_number", "wait:1x", "token 1 'wait:1x'"},
                                         BadToken{"wait_too_long", "wait:99999999999999999999", "wait:9"},
                                         BadToken{"shot_without_file", "shot:", "token 1 'shot:'"},
                                         BadToken{"text_without_file", "text:", "token 1 'text:'"},
                                         BadToken{"unknown_verb", "press:a", "token 1 'press:a'"},
                                         // '#' opens a comment only at the start of a token.
                                         BadToken{"hash_inside_a_token", "esc#quit", "token 1 'esc#quit'"},
                                         BadToken{"stray_semicolon", "a b c ;", "token 4 ';'"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::frontend
