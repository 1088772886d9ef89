// The ROM font's text source, its conversion and the import from a PSF font.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/vga/rom_font.h"
#include "tools/romfont/font_text.h"
#include "tools/romfont/psf.h"

namespace kelvo::romfont {
namespace {

std::string font_source() {
  std::ifstream in(std::string(KELVO_SOURCE_DIR) + "/data/rom_font/cp437-8x16.txt", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RomFontTest, TextSourceRoundTripsAndMatchesTheBuiltInFont) {
  const std::string text = font_source();
  ASSERT_FALSE(text.empty());
  const FontBytes font = parse_font_text(text);
  const std::string header = text.substr(0, text.find("glyph 00"));
  EXPECT_EQ(format_font_text(font, header), text);
  const auto built = platform::rom_font_8x16();
  EXPECT_TRUE(std::equal(font.begin(), font.end(), built.begin()));
}

TEST(RomFontTest, GlyphsSitAtTheirCodePage437Places) {
  const auto f = platform::rom_font_8x16();
  const auto glyph = [&](int code) {
    return std::vector<std::uint8_t>(f.begin() + code * 16, f.begin() + code * 16 + 16);
  };
  EXPECT_EQ(glyph(0x00), std::vector<std::uint8_t>(16, 0));
  EXPECT_EQ(glyph(0x20), std::vector<std::uint8_t>(16, 0));
  EXPECT_EQ(glyph(0xDB), std::vector<std::uint8_t>(16, 0xFF));  // full block
  const auto half = glyph(0xDC);                                // lower half block
  EXPECT_EQ(half[0], 0x00);
  EXPECT_EQ(half[15], 0xFF);
  const auto left = glyph(0xDD);  // left half block
  EXPECT_EQ(left[8], 0xF0);
  EXPECT_EQ(glyph(0xC4)[7], 0xFF);  // the horizontal line is one full row
  EXPECT_NE(glyph('A'), glyph('B'));
}

TEST(RomFontTest, ParseRejectsDamagedText) {
  const std::string good = font_source();
  struct Case {
    const char* name;
    std::string text;
  };
  std::string wrong_dot = good;
  wrong_dot[good.find("glyph 41") + 9] = 'x';
  std::string short_row = good;
  short_row.erase(good.find("glyph 41") + 9, 1);
  const Case cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() / 2)},
      {"out of order", std::string(good).replace(good.find("glyph 42"), 8, "glyph 43")},
      {"bad dot", wrong_dot},
      {"short row", short_row},
  };
  for (const auto& c : cases) EXPECT_THROW(parse_font_text(c.text), std::runtime_error) << c.name;
}

// A minimal PSF1 font: 256 glyphs of 16 lines, glyph i filled with byte i,
// and a Unicode table that is code page 437 except that glyphs 41h and 42h
// trade places (as fonts with their own order do).
std::vector<std::uint8_t> tiny_psf(bool with_table) {
  std::vector<std::uint8_t> f = {0x36, 0x04, std::uint8_t(with_table ? 0x02 : 0x00), 16};
  for (int g = 0; g < 256; ++g)
    for (int l = 0; l < 16; ++l) f.push_back(std::uint8_t(g));
  if (!with_table) return f;
  for (int g = 0; g < 256; ++g) {
    const int code = g == 0x41 ? 0x42 : g == 0x42 ? 0x41 : g;
    const char32_t u = cp437_to_unicode(std::uint8_t(code));
    if (code != 0) f.push_back(std::uint8_t(u)), f.push_back(std::uint8_t(u >> 8));
    f.push_back(0xFF), f.push_back(0xFF);
  }
  return f;
}

TEST(RomFontTest, PsfImportReordersByTheUnicodeTable) {
  const FontBytes font = cp437_from_psf1(tiny_psf(true));
  EXPECT_EQ(font[0x41 * 16], 0x42);
  EXPECT_EQ(font[0x42 * 16], 0x41);
  EXPECT_EQ(font[0xB0 * 16 + 15], 0xB0);
}

TEST(RomFontTest, PsfImportRejectsFontsItCannotVouchFor) {
  std::vector<std::uint8_t> no_table = tiny_psf(false);
  std::vector<std::uint8_t> truncated = tiny_psf(true);
  truncated.resize(1000);
  std::vector<std::uint8_t> tall = tiny_psf(true);
  tall[3] = 14;
  std::vector<std::uint8_t> missing = tiny_psf(true);
  // Drop the table entry of glyph 0xE0 (alpha): code E0h then has no glyph.
  const std::size_t table = 4 + 256 * 16;
  std::size_t pos = table, g = 0;
  while (g < 0xE0) {
    if (missing[pos] == 0xFF && missing[pos + 1] == 0xFF) ++g;
    pos += 2;
  }
  missing.erase(missing.begin() + std::ptrdiff_t(pos), missing.begin() + std::ptrdiff_t(pos + 2));
  for (const auto* f : {&no_table, &truncated, &tall, &missing})
    EXPECT_THROW(cp437_from_psf1(*f), std::runtime_error);
}

}  // namespace
}  // namespace kelvo::romfont
