// Text from today's editors: typographic punctuation becomes its nearest
// code page 437 form with one warning per kind and file; every character
// without a form is reported in one run with its line and column.
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tools/kelvo-make/commands.h"
#include "tools/kelvo-make/cp437.h"
#include "tools/kelvo-make/text_pages.h"

namespace kelvo::make {
namespace {

// A UTF-8 input and the code page 437 bytes it must turn into; some turn into several characters.
struct FormCase {
  const char* name;
  const char* utf8;
  const char* cp437;
};

class TypographicForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(TypographicForms, BecomeTheirNearestCodePage437Form) {
  EXPECT_EQ(utf8_to_cp437(GetParam().utf8, SourcePos{"t.txt"}), GetParam().cp437);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TypographicForms,
    ::testing::Values(FormCase{"LeftSingleQuote", "\xE2\x80\x98", "'"}, FormCase{"RightSingleQuote", "\xE2\x80\x99", "'"},
                      FormCase{"LowSingleQuote", "\xE2\x80\x9A", ","}, FormCase{"LeftDoubleQuote", "\xE2\x80\x9C", "\""},
                      FormCase{"RightDoubleQuote", "\xE2\x80\x9D", "\""}, FormCase{"LowDoubleQuote", "\xE2\x80\x9E", "\""},
                      FormCase{"EnDash", "\xE2\x80\x93", "-"}, FormCase{"EmDash", "\xE2\x80\x94", "-"},
                      FormCase{"Minus", "\xE2\x88\x92", "-"}, FormCase{"Ellipsis", "\xE2\x80\xA6", "..."},
                      FormCase{"NoBreakSpace", "\xC2\xA0", "\xFF"}, FormCase{"NarrowNoBreakSpace", "\xE2\x80\xAF", "\xFF"},
                      FormCase{"ThinSpace", "\xE2\x80\x89", " "}, FormCase{"Bullet", "\xE2\x80\xA2", "\x07"},
                      FormCase{"TriangularBullet", "\xE2\x80\xA3", "\x07"}, FormCase{"WhiteBullet", "\xE2\x97\xA6", "\x09"},
                      FormCase{"Copyright", "\xC2\xA9", "(c)"}, FormCase{"TradeMark", "\xE2\x84\xA2", "TM"},
                      FormCase{"Guillemet", "\xC2\xBB", "\xAF"}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST(TypographicText, WarnsOncePerKindAndFileWithTheFirstPlace) {
  Diagnostics diagnostics;
  // Four curly quotes, one dash and one ellipsis. Warnings are grouped by kind, each with a count
  // and the place of its first character.
  const auto pages = layout_text("He said \xE2\x80\x9Chi\xE2\x80\x9D \xE2\x80\x93 twice:\n\xE2\x80\x9Chi\xE2\x80\x9D\xE2\x80\xA6",
                                 "t.txt", diagnostics);
  ASSERT_EQ(diagnostics.warnings().size(), 3u);  // quotes, dashes, ellipses
  // The first quote follows "He said ", which is 8 characters, so it is at column 9. Each distinct
  // replacement is listed once.
  EXPECT_EQ(diagnostics.warnings()[0],
            "t.txt:1:9: warning: 4 characters of curly quotes written in their nearest code page 437 form "
            "(\xE2\x80\x9C as \", \xE2\x80\x9D as \")");
  // The dash comes after "He said ", the quoted "hi" (4 characters) and a space, so it is at
  // column 14.
  EXPECT_NE(diagnostics.warnings()[1].find("t.txt:1:14: warning: 1 character of dashes"), std::string::npos)
      << diagnostics.warnings()[1];
  EXPECT_NE(diagnostics.warnings()[2].find("t.txt:2:5: warning: 1 character of ellipses"), std::string::npos)
      << diagnostics.warnings()[2];
  // The ellipsis takes three cells.
  std::string row;
  for (int c = 0; c < kPageColumns; ++c) row += char(pages[0].ch(kTextTop, c));
  // The single newline joins the two source lines into one paragraph, so the second quote follows
  // "twice:" on the same row.
  EXPECT_NE(row.find("\"hi\" - twice: \"hi\"..."), std::string::npos) << row;
}

TEST(TypographicText, ReportsEveryCharacterWithoutAFormAtOnce) {
  Diagnostics diagnostics;
  try {
    layout_text("5\xE2\x82\xAC and\n\xE2\x80\x9Cok\xE2\x80\x9D, then \xF0\x9F\x98\x80 and \xE2\x82\xAC", "t.txt", diagnostics);
    FAIL() << "no error";
  } catch (const MakeError& e) {
    // The full message is compared: a header with the count, then one indented line per character
    // in source order.
    EXPECT_STREQ(e.what(),
                 "t.txt: 3 characters the reader's fonts cannot show:\n"
                 "  t.txt:1:2: character U+20AC (\xE2\x82\xAC) has no code page 437 form\n"
                 "  t.txt:2:12: character U+1F600 (\xF0\x9F\x98\x80) has no code page 437 form\n"
                 "  t.txt:2:18: character U+20AC (\xE2\x82\xAC) has no code page 437 form");
  }
}

TEST(TypographicText, AManifestWithCurlyQuotesBuildsWithWarnings) {
  toolkit::testing::TempDir dir;
  dir.write("page.txt", "It\xE2\x80\x99s \xE2\x80\x9Cquoted\xE2\x80\x9D.\n");
  // The manifest title is converted too. After `title = "` (9 characters) and "Don", the
  // apostrophe is at 2:13.
  dir.write("issue.toml", "[[article]]\ntitle = \"Don\xE2\x80\x99t panic\"\npages = [ \"page.txt\" ]\n");
  testing::internal::CaptureStderr();
  const int status = cmd_build({(dir / "issue.toml").string(), "-o", (dir / "out.exe").string()});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_NE(err.find("issue.toml:2:13: warning: 1 character of curly quotes"), std::string::npos) << err;
  // Single and double quotes count as one kind, so the apostrophe and the quote pair make 3 at the
  // apostrophe's place, 1:3.
  EXPECT_NE(err.find("page.txt:1:3: warning: 3 characters of curly quotes"), std::string::npos) << err;
}

TEST(SauceRecords, AreReportedWhereTheySaySomethingTheReaderShowsOtherwise) {
  toolkit::testing::TempDir dir;
  // A 128-byte SAUCE record is appended after the 0x1A byte that ends the art. Only the marked
  // fields are set; the rest stay zero.
  std::string sauce(128, '\0');
  sauce.replace(0, 7, "SAUCE00");
  sauce[94] = 1;
  sauce[95] = 1;
  sauce[96] = 100;  // 100 columns
  sauce[105] = 1;   // iCE colours
  sauce.replace(106, 13, "Amiga Topaz 1");
  // The art sets a blink attribute, which is what an iCE colours request changes the meaning of.
  dir.write("art.ans", "\x1b[5;31mX\x1b[0m\x1a" + sauce);
  dir.write("issue.toml", "[[article]]\ntitle = \"Art\"\npages = [ \"art.ans\" ]\n");
  testing::internal::CaptureStderr();
  const int status = cmd_build({(dir / "issue.toml").string(), "-o", (dir / "out.exe").string()});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_NE(err.find("its SAUCE record asks for iCE colours"), std::string::npos) << err;
  EXPECT_NE(err.find("asks for the font \"Amiga Topaz 1\""), std::string::npos) << err;
  EXPECT_NE(err.find("drawn 100 columns wide"), std::string::npos) << err;
}

// Art drawn wider than the page: the build says where the first cut cell
// was written and how many there are; art that keeps within 80 columns, or
// is narrower, builds with a note only.
TEST(SauceRecords, ArtWiderThanThePageIsReportedWhereItIsCut) {
  // `width` is the SAUCE width, `art` the body, `says` the expected stderr text, and `warned`
  // whether it has to be a warning rather than a note.
  struct Case {
    const char* name;
    int width;
    std::string art;
    const char* says;  // on stderr
    bool warned;
  };
  const Case cases[] = {
      {"cut", 120, "ab\r\n" + std::string(100, '#'),
       "art.ans:2:81: warning: its SAUCE record says it was drawn 120 columns wide; its lines wrap at column 120, "
       "and the page shows columns 1 to 80: 20 cell(s) behind column 80 are cut",
       true},
      {"within 80", 120, std::string(80, '#'), "art.ans: its SAUCE record says it was drawn 120 columns wide; "
       "its lines wrap at column 120; nothing is drawn behind the page's column 80", false},
      {"narrow", 40, std::string(50, '#'), "art.ans: its SAUCE record says it was drawn 40 columns wide; its lines "
       "wrap at column 40, as it was drawn", false},
  };
  for (const Case& c : cases) {
    toolkit::testing::TempDir dir;
    std::string sauce(128, '\0');
    sauce.replace(0, 7, "SAUCE00");
    sauce[94] = 1;
    sauce[95] = 1;
    // The width goes into a single byte; 120 and 40 both fit in a signed char.
    sauce[96] = static_cast<char>(c.width);
    dir.write("art.ans", c.art + "\x1a" + sauce);
    dir.write("issue.toml", "[[article]]\ntitle = \"Art\"\npages = [ \"art.ans\" ]\n");
    testing::internal::CaptureStderr();
    const int status = cmd_build({(dir / "issue.toml").string(), "-o", (dir / "out.exe").string()});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << c.name;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.name << ": " << err;
    // Only the cut case writes a warning; the other two report through notes.
    EXPECT_EQ(err.find(": warning:") != std::string::npos, c.warned) << c.name << ": " << err;
  }
}

}  // namespace
}  // namespace kelvo::make
