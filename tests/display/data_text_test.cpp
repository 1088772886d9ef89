// The readable sources of the built-in font and frame, and their converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "data/custom_font.h"
#include "data/frame_screen.h"
#include "tools/kelvo-data/font_text.h"
#include "tools/kelvo-data/frame_text.h"

namespace kelvo::tools {
namespace {

// Reads a whole file from the source tree as raw bytes, the path taken relative to
// KELVO_SOURCE_DIR.
std::string source_file(const std::string& relative) {
  std::ifstream in(std::string(KELVO_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(FontText, CommittedSourceIsWhatTheProgramCarries) {
  const FontText font = parse_font_text(source_file("data/font/custom_font.txt"));
  // The committed text must parse to exactly the font compiled into the program, so an edit to
  // either one alone fails here.
  EXPECT_TRUE(std::ranges::equal(font.bytes, data::custom_font()));
}

TEST(FontText, BytesToTextToBytesKeepsEveryBitAndName) {
  // Every byte value at every row position, and the committed font.
  std::array<std::uint8_t, kFontBytes> bytes;
  // Multiplying by the odd 37 runs through all 256 byte values, and i/256 shifts each pass by one.
  // i = 1 gives 37, i = 256 gives 1, and i = 257 gives 38, so each value meets different row
  // positions.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 37 + i / 256);
  std::array<std::string, kGlyphCount> names;
  // Only two glyphs are named. The round trip must keep the empty names as well as a name with
  // spaces and a comma.
  names[0x41] = "A";
  names[0x84] = "scroll ornament, left half";
  FontText back = parse_font_text(format_font_text(bytes, names));
  EXPECT_EQ(back.bytes, bytes);
  EXPECT_EQ(back.names, names);

  // Formatting the committed font and parsing it again must give back its bytes.
  const FontText committed = parse_font_text(source_file("data/font/custom_font.txt"));
  back = parse_font_text(format_font_text(committed.bytes, committed.names));
  EXPECT_EQ(back.bytes, committed.bytes);
}

TEST(FontText, MalformedSourcesAreRejectedWithTheLine) {
  // Each bad case below is this formatted blank font with one edit, so the expected error can only
  // come from that edit.
  const std::string good = format_font_text(std::array<std::uint8_t, kFontBytes>{});
  struct Case {
    const char* what;
    std::string text;
    const char* message_part;
  };
  // Adds a second header for code 41 after the complete font.
  std::string dup = good + "## 41 again\n" + std::string(16 * 9, '.');
  // Cuts the text just before the FF header, so the last glyph is absent.
  std::string missing = good.substr(0, good.find("## FF"));
  std::string short_glyph = good;
  // Nine characters are eight pixels and their newline, so glyph 00 is left with 15 rows.
  short_glyph.erase(short_glyph.find("## 01") - 10, 9);  // one row of glyph 00 gone
  std::string bad_row = good;
  // +6 steps past "## 02" and its newline to the first pixel row, which gets an 'x'.
  bad_row.replace(bad_row.find("## 02") + 6, 8, "..x.....");
  std::string wide_row = good;
  // A ninth pixel is added after the first row's eight.
  wide_row.insert(wide_row.find("## 03") + 6 + 8, ".");
  const Case cases[] = {
      {"code twice", dup, "twice"},
      {"missing glyph", missing, "FF is missing"},
      {"15-row glyph", short_glyph, "rows, not 16"},
      {"foreign character", bad_row, "8 of '#' and '.'"},
      {"9-pixel row", wide_row, "8 of '#' and '.'"},
      {"row before a header", "........\n" + good, "before the first"},
  };
  // Each source must throw std::runtime_error with the given fragment in its message. Returning
  // normally is itself a failure.
  for (const Case& c : cases) {
    try {
      parse_font_text(c.text);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

TEST(FrameText, CommittedSourceIsWhatTheProgramCarries) {
  const auto cells = parse_frame_text(source_file("data/frame/frame_screen.txt"));
  EXPECT_TRUE(std::ranges::equal(cells, data::frame_screen()));
}

TEST(FrameText, BytesToTextToBytes) {
  const auto committed = parse_frame_text(source_file("data/frame/frame_screen.txt"));
  EXPECT_EQ(parse_frame_text(format_frame_text(committed)), committed);

  // A screen of awkward cells: the bar, legend-looking symbols used as
  // themselves, control codes and high codes, 60 distinct attributes.
  std::array<std::uint8_t, kScreenBytes> cells{};
  // The cell values include characters the text format also uses, such as bar, hash and bracket,
  // plus control codes and codes above 7Fh, so formatting must not confuse cell contents with
  // syntax.
  const std::uint8_t chars[] = {'|', '#', '[', ' ', 0x00, 0x07, 0x1F, 0x7F, 0x84, 0xFF, 'A', '~'};
  for (std::size_t i = 0; i < kScreenBytes / 2; ++i) {
    cells[2 * i] = chars[i % std::size(chars)];
    // (i % 60) * 4 + 1 gives 60 distinct attributes: 1, 5, ... 237.
    cells[2 * i + 1] = std::uint8_t((i % 60) * 4 + 1);
  }
  EXPECT_EQ(parse_frame_text(format_frame_text(cells)), cells);
}

TEST(FrameText, MalformedSourcesAreRejected) {
  const std::string good = source_file("data/frame/frame_screen.txt");
  const std::size_t attrs = good.find("[attributes]");
  ASSERT_NE(attrs, std::string::npos);
  // The first '|' after the attributes header starts the first attribute grid line.
  const std::size_t first_attr_row = good.find('|', attrs);
  std::string unknown_attr = good;
  // The first symbol of that line becomes 'Z', which the test expects to be undefined in the
  // legend.
  unknown_attr[first_attr_row + 1] = 'Z';
  std::string short_row = good;
  short_row.erase(first_attr_row + 1, 1);
  std::string missing_row = good;
  // 83 characters are one grid line with its delimiters and newline, leaving 29 lines where 30 are
  // expected.
  missing_row.erase(first_attr_row, 83);
  const std::pair<const char*, std::string> cases[] = {
      {"unknown attribute symbol", unknown_attr},
      {"79-symbol grid line", short_row},
      {"29 attribute lines", missing_row},
      {"duplicate legend symbol", "[attribute legend]\nm D5\nm 0F\n"},
      {"bad legend value", "[character legend]\n( 8G\n"},
      {"empty", ""},
  };
  for (const auto& [what, text] : cases) EXPECT_THROW(parse_frame_text(text), std::runtime_error) << what;
}

}  // namespace
}  // namespace kelvo::tools
