// The ANSI art reader on small fixtures, and the writer that unpack uses.
#include <gtest/gtest.h>

#include <random>

#include "tools/kelvo-make/ansi_art.h"

namespace kelvo::make {
namespace {

AnsiReadResult read(const std::string& text) {
  return read_ansi(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), "art.ans");
}

struct ColourCase {
  const char* sgr;
  std::uint8_t attribute;  // stored form
};

TEST(AnsiReader, MapsSgrColoursToPcAttributes) {
  const std::vector<ColourCase> cases = {
      {"", 0x07},                    // default: light grey on black
      {"\x1b[31m", 0x04},            // ANSI red is PC colour 4
      {"\x1b[34m", 0x01},            // ANSI blue is PC colour 1
      {"\x1b[33;44m", 0x16},         // brown on blue
      {"\x1b[1;33;44m", 0x1E},       // bold: yellow on blue
      {"\x1b[1;37m\x1b[0m", 0x07},   // reset
      {"\x1b[1;32m\x1b[22m", 0x02},  // bold off
      {"\x1b[36;41m\x1b[39m", 0x47}, // default ink, red paper kept
      {"\x1b[36;41m\x1b[49m", 0x03}, // default paper
      {"\x1b[35;42;7m", 0x52},       // reverse: green on magenta
      {"\x1b[5;37;40m", 0x87},       // blink: bit 7
      {"\x1b[1;5;36;45m", 0xDB},     // bright background and bright ink
      {"\x1b[5m\x1b[25m", 0x07},     // blink off
      {"\x1b[m", 0x07},              // no parameter resets
  };
  for (const ColourCase& c : cases) {
    const AnsiReadResult r = read(std::string(c.sgr) + "X");
    ASSERT_EQ(r.pages.size(), 1u) << c.sgr;
    EXPECT_EQ(r.pages[0].ch(0, 0), 'X') << c.sgr;
    EXPECT_EQ(r.pages[0].attr(0, 0), c.attribute) << c.sgr;
  }
}

struct MoveCase {
  const char* name;
  const char* text;  // ends by writing 'X'
  int row, col;
};

TEST(AnsiReader, FollowsCursorMovesAndLineEnds) {
  const std::vector<MoveCase> cases = {
      {"CUP row;col", "\x1b[5;10HX", 4, 9},
      {"CUP with f", "\x1b[3;3fX", 2, 2},
      {"CUP home", "abc\x1b[HX", 0, 0},
      {"CUP column beyond 80 clamps", "\x1b[2;200HX", 1, 79},
      {"CUF", "\x1b[7CX", 0, 7},
      {"CUF clamps at column 79", "\x1b[99CX", 0, 79},
      {"CUB", "abcdef\x1b[2DX", 0, 4},
      {"CUB clamps at column 0", "ab\x1b[9DX", 0, 0},
      {"CUD", "\x1b[3BX", 3, 0},
      {"CUU", "\x1b[6;6H\x1b[2AX", 3, 5},
      {"CUU clamps at row 0", "\x1b[9AX", 0, 0},
      {"save and restore", "\x1b[4;4H\x1b[s\x1b[10;10Habc\x1b[uX", 3, 3},
      {"CR LF", "ab\r\ncd\r\nX", 2, 0},
      {"LF alone starts the line at column 0", "abc\nX", 1, 0},
      {"CR alone", "abc\rX", 0, 0},
      {"TAB", "a\tX", 0, 8},
      {"clear screen homes", "\x1b[5;5Hq\x1b[2JX", 0, 0},
      {"unknown sequences are skipped", "\x1b[?7h\x1b[=3hX", 0, 0},
  };
  for (const MoveCase& c : cases) {
    const AnsiReadResult r = read(c.text);
    ASSERT_FALSE(r.pages.empty()) << c.name;
    EXPECT_EQ(r.pages[0].ch(c.row, c.col), 'X') << c.name;
  }
}

TEST(AnsiReader, WrapsAtColumn80) {
  std::string line(80, '=');
  const AnsiReadResult r = read(line + "X");
  EXPECT_EQ(r.pages[0].ch(0, 79), '=');
  EXPECT_EQ(r.pages[0].ch(1, 0), 'X');
  // A full line followed by CR LF leaves an empty row, as on the DOS screen.
  const AnsiReadResult crlf = read(line + "\r\nX");
  EXPECT_EQ(crlf.pages[0].ch(1, 0), ' ');
  EXPECT_EQ(crlf.pages[0].ch(2, 0), 'X');
}

TEST(AnsiReader, IgnoresSauceAndEverythingBehindCtrlZ) {
  std::string art = "\x1b[1;31mHi";
  std::string sauce = "SAUCE00" + std::string(121, 'Q');
  sauce[104] = 0;  // no comment block
  const AnsiReadResult r = read(art + "\x1a" + "junk\x1b[5;5HZ" + sauce);
  EXPECT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].ch(0, 0), 'H');
  EXPECT_EQ(r.pages[0].attr(0, 1), 0x0C);
  EXPECT_EQ(r.pages[0].ch(4, 4), ' ');
  // Without the ^Z, the SAUCE record and its comment block still go.
  std::string comment = "COMNT" + std::string(64, 'C');
  std::string sauce1 = sauce;
  sauce1[104] = 1;
  const std::string text = art + comment + sauce1;
  const auto stripped = strip_sauce(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  EXPECT_EQ(std::string(stripped.begin(), stripped.end()), art);
}

TEST(AnsiReader, ErasesToTheEndOfTheLineInTheCurrentColour) {
  const AnsiReadResult r = read("abc\x1b[44m\x1b[1D\x1b[K");
  EXPECT_EQ(r.pages[0].ch(0, 1), 'b');
  EXPECT_EQ(r.pages[0].ch(0, 2), ' ');
  EXPECT_EQ(r.pages[0].attr(0, 2), 0x17);
  EXPECT_EQ(r.pages[0].attr(0, 79), 0x17);
}

TEST(AnsiReader, StartsAPageEvery25Rows) {
  const AnsiReadResult r = read("\x1b[26;1HX\r\n");
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_EQ(r.pages[1].ch(0, 0), 'X');
  // A trailing line end writes nothing and makes no page.
  std::string rows;
  for (int i = 0; i < 25; ++i) rows += "row\r\n";
  EXPECT_EQ(read(rows).pages.size(), 1u);
  EXPECT_THROW(read("\x1b[400;1HX"), MakeError);
}

TEST(AnsiReader, CountsBit7CellsWithTheFirstPosition) {
  const AnsiReadResult r = read("ok\r\n  \x1b[5;31mAB\x1b[0mC");
  EXPECT_EQ(r.bit7_cells, 2);
  EXPECT_EQ(r.first_bit7.str(), "art.ans:2:10");
  EXPECT_EQ(read("\x1b[1;31mplain").bit7_cells, 0);
}

TEST(AnsiReader, ReportsASequenceCutShort) {
  try {
    read("ab\x1b[1;3");
    FAIL() << "no error";
  } catch (const MakeError& e) {
    EXPECT_STREQ(e.what(), "art.ans:1:3: escape sequence cut short by the end of the file");
  }
}

TEST(AnsiWriter, WritesPagesTheReaderReadsBack) {
  std::mt19937 rng(80);
  ScreenPage page;
  for (auto& b : page.cells) b = static_cast<std::uint8_t>(rng());
  for (int r = 0; r < kPageRows; ++r)
    for (int c = 0; c < kPageColumns; ++c) {
      const std::uint8_t ch = page.ch(r, c);
      if (ch == '\t' || ch == '\n' || ch == '\r' || ch == 0x1A || ch == 0x1B) page.ch(r, c) = '.';
    }
  const Bytes art = write_ansi(page, "Random page");
  const AnsiReadResult back = read_ansi(art, "back.ans");
  ASSERT_EQ(back.pages.size(), 1u);
  EXPECT_EQ(back.pages[0], page);
}

// The same art as code page 437 bytes and as a UTF-8 editor saves it.
struct Utf8ArtCase {
  const char* name;
  std::string cp437;
  std::string utf8;
};

class Utf8Art : public ::testing::TestWithParam<Utf8ArtCase> {};

TEST_P(Utf8Art, GivesTheSameCellsAsCodePage437) {
  const auto as_bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  const AnsiReadResult cp437 = read_ansi(as_bytes(GetParam().cp437), "cp437.ans");
  const AnsiReadResult utf8 = read_ansi(as_bytes(GetParam().utf8), "utf8.ans");
  EXPECT_FALSE(cp437.utf8);
  EXPECT_TRUE(utf8.utf8);
  ASSERT_EQ(utf8.pages.size(), cp437.pages.size());
  for (std::size_t p = 0; p < cp437.pages.size(); ++p) EXPECT_EQ(utf8.pages[p], cp437.pages[p]) << p;
}

INSTANTIATE_TEST_SUITE_P(
    Art, Utf8Art,
    ::testing::Values(
        Utf8ArtCase{"BoxWithColours", "\x1b[1;33;44m\xC9\xCD\xCD\xBB\x1b[0m\r\n\xBA\x82\xE1\xBA\r\n\xC8\xCD\xCD\xBC",
                    "\x1b[1;33;44m\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97\x1b[0m\r\n"
                    "\xE2\x95\x91\xC3\xA9\xC3\x9F\xE2\x95\x91\r\n\xE2\x95\x9A\xE2\x95\x90\xE2\x95\x90\xE2\x95\x9D"},
        Utf8ArtCase{"ShadesAndBlocks", "\xB0\xB1\xB2\xDB\xDC\xDF \x1b[5Cx",
                    "\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93\xE2\x96\x88\xE2\x96\x84\xE2\x96\x80 \x1b[5Cx"},
        Utf8ArtCase{"CurlyQuotesBesideTheBoxes", "\xDA\xC4\xBF \"hi\"",
                    "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 \xE2\x80\x9Chi\xE2\x80\x9D"}),
    [](const ::testing::TestParamInfo<Utf8ArtCase>& info) { return std::string(info.param.name); });

TEST(AnsiReader, TakesCodePage437BytesThatHappenToBeValidUtf8WithoutBoxesAsTheyAre) {
  // "\xC3\xA9" is valid UTF-8 (e acute) but there is no box drawing: code page 437.
  const Bytes art = {0xC3, 0xA9};
  const AnsiReadResult read = read_ansi(art, "plain.ans");
  EXPECT_FALSE(read.utf8);
  EXPECT_EQ(read.pages[0].ch(0, 0), 0xC3);
  EXPECT_EQ(read.pages[0].ch(0, 1), 0xA9);
}

TEST(AnsiReader, NamesAUtf8CharacterWithoutAForm) {
  const std::string art = "\xE2\x94\x80\r\nab\xE2\x82\xAC";
  try {
    read_ansi(Bytes(art.begin(), art.end()), "u.ans");
    FAIL() << "no error";
  } catch (const MakeError& e) {
    EXPECT_STREQ(e.what(), "u.ans:2:3: character U+20AC has no code page 437 form");
  }
}

// A SAUCE record for character ANSi art with the given flags, width and font.
std::string sauce_record(std::uint8_t flags, unsigned width, const std::string& font) {
  std::string r(128, '\0');
  r.replace(0, 7, "SAUCE00");
  r[94] = 1;  // character
  r[95] = 1;  // ANSi
  r[96] = static_cast<char>(width & 0xFF);
  r[97] = static_cast<char>(width >> 8);
  r[105] = static_cast<char>(flags);
  r.replace(106, font.size(), font);
  return r;
}

TEST(AnsiReader, ReadsWhatTheSauceRecordSays) {
  const std::string art = "\x1b[5;31mX\x1b[0m\x1a" + sauce_record(0x01, 132, "Amiga Topaz 1");
  const AnsiReadResult read = read_ansi(Bytes(art.begin(), art.end()), "s.ans");
  EXPECT_TRUE(read.sauce.present);
  EXPECT_TRUE(read.sauce.ice_colours);
  EXPECT_EQ(read.sauce.width, 132u);
  EXPECT_EQ(read.sauce.font, "Amiga Topaz 1");
  EXPECT_EQ(read.bit7_cells, 1);
  const std::string plain = "X\x1a" + sauce_record(0x00, 80, "IBM VGA");
  const AnsiReadResult vga = read_ansi(Bytes(plain.begin(), plain.end()), "v.ans");
  EXPECT_FALSE(vga.sauce.ice_colours);
  EXPECT_EQ(vga.sauce.font, "IBM VGA");
  EXPECT_FALSE(read_ansi(Bytes{'X'}, "n.ans").sauce.present);
}

// Lines as wide as the SAUCE record says the art was drawn: an ANSI viewer
// set to that width wraps there, and so do cursor moves' limits; columns
// behind the page's 80 are cut and counted when they would show anything.
struct WidthCase {
  const char* name;
  unsigned width;  // the SAUCE record's; 0: says nothing
  std::string art;  // writes 'X' last
  int row, col;    // where the X lands
  int cut_cells;
  const char* first_cut;  // where the first cut cell was written; "" when none
};

class SauceWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(SauceWidth, LinesWrapWhereTheArtWasDrawnToWrap) {
  const WidthCase& c = GetParam();
  const std::string text = c.art + "\x1a" + sauce_record(0x00, c.width, "IBM VGA");
  const AnsiReadResult r = read_ansi(Bytes(text.begin(), text.end()), "w.ans");
  ASSERT_FALSE(r.pages.empty());
  EXPECT_EQ(r.columns, c.width == 0 ? 80 : static_cast<int>(c.width));
  EXPECT_EQ(r.pages[0].ch(c.row, c.col), 'X');
  int xs = 0;
  for (const ScreenPage& page : r.pages)
    for (int row = 0; row < kPageRows; ++row)
      for (int col = 0; col < kPageColumns; ++col) xs += page.ch(row, col) == 'X';
  EXPECT_EQ(xs, 1) << "the X stands once, where it was drawn";
  EXPECT_EQ(r.cut_cells, c.cut_cells);
  EXPECT_EQ(c.cut_cells > 0 ? r.first_cut.str() : "", c.first_cut);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, SauceWidth,
    ::testing::Values(
        WidthCase{"NotSaidIsEighty", 0, std::string(80, '=') + "X", 1, 0, 0, ""},
        WidthCase{"FortyWrapsAt40", 40, std::string(40, '=') + "X", 1, 0, 0, ""},
        WidthCase{"FortyRowsStackWithoutLineEnds", 40, std::string(40, 'a') + std::string(40, 'b') + "X", 2, 0, 0, ""},
        WidthCase{"FortyCursorForwardStopsAtColumn40", 40, "\x1b[99CX", 0, 39, 0, ""},
        WidthCase{"FortyCursorPositionStopsAtColumn40", 40, "\x1b[3;70HX", 2, 39, 0, ""},
        WidthCase{"FortyTabStopsAtColumn40", 40, std::string(38, ' ') + "\tX", 0, 39, 0, ""},
        WidthCase{"HundredWrapsAt100AndCutsWhatIsBehind80", 100, std::string(100, '=') + "X", 1, 0, 20, "w.ans:1:81"},
        WidthCase{"HundredCutsNothingThatShowsNothing", 100, std::string(80, '=') + std::string(20, ' ') + "X", 1, 0, 0, ""},
        WidthCase{"HundredCutsColouredBlanks", 100, std::string(90, ' ') + "\x1b[44m  \x1b[0m" + std::string(8, ' ') + "X", 1, 0, 2, "w.ans:1:96"},
        WidthCase{"HundredCursorForwardGoesBehind80", 100, "\x1b[95CX\r\nX", 1, 0, 1, "w.ans:1:6"},
        WidthCase{"WideEraseToTheEndCutsColouredCells", 132, "\x1b[44m\x1b[K\x1b[0m\r\nX", 1, 0, 52, "w.ans:1:6"}),
    [](const ::testing::TestParamInfo<WidthCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::make
