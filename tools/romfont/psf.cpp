/*
 * Converts a PSF1 console font into the 256 glyphs of the ROM font in code page 437 order.
 * cp437_from_psf1 checks the header, reads the font's Unicode table to learn which characters each
 * glyph draws, then takes each code's character from cp437_to_unicode and copies the 16 bytes of a
 * glyph that lists it. The glyph at the code's own index wins; otherwise the lowest-numbered glyph
 * listing the character is used, and a code with no glyph fails the whole conversion.
 */
#include "tools/romfont/psf.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvo::romfont {

namespace {

// Characters for codes 00h to 1Fh, indexed by the code itself.
constexpr char32_t kLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Characters for codes 80h to FFh, indexed by the code minus 80h.
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

char32_t cp437_to_unicode(std::uint8_t code) {
  if (code < 0x20) return kLow[code];
  if (code == 0x7F) return 0x2302;
  // Codes 20h to 7Eh stand for themselves; 7Fh is answered by its own line just above.
  if (code < 0x80) return code;
  return kHigh[code - 0x80];
}

FontBytes cp437_from_psf1(std::span<const std::uint8_t> file) {
  // Header: magic 36h 04h, mode (bit 0: 512 glyphs, bit 1: Unicode table),
  // bytes per glyph (the glyph height for 8-dot-wide glyphs).
  if (file.size() < 4 || file[0] != 0x36 || file[1] != 0x04) throw std::runtime_error("not a PSF1 font");
  // The glyph count fixes where the Unicode table starts, so a 512-glyph font must not be read as
  // 256.
  const std::size_t glyphs = (file[2] & 0x01) ? 512 : 256;
  const std::size_t height = file[3];
  // Each glyph must be exactly kLines bytes so it fills one font slot; an 8x14 font stops here.
  if (height != kLines) throw std::runtime_error("not an 8x16 font (height " + std::to_string(height) + ")");
  if (!(file[2] & 0x02))
    throw std::runtime_error("the font has no Unicode table to check code page 437 order");
  // For example, 256 glyphs of 16 bytes put the table at 4 + 4096 = 4100.
  const std::size_t table_start = 4 + glyphs * height;
  if (file.size() < table_start) throw std::runtime_error("the font is cut short in its glyphs");

  // The table: per glyph, 16-bit little-endian characters up to FFFFh
  // (FFFEh starts a sequence, which we skip).
  std::vector<std::vector<char32_t>> chars(glyphs);
  std::size_t pos = table_start, g = 0;
  bool in_sequence = false;
  // Stops once every glyph's list has ended or fewer than two bytes remain, so an odd trailing
  // byte is never read.
  while (g < glyphs && pos + 1 < file.size()) {
    const char32_t c = char32_t(file[pos] | file[pos + 1] << 8);
    pos += 2;
    if (c == 0xFFFF) {
      ++g;
      in_sequence = false;
    } else if (c == 0xFFFE) {
      // Characters from FFFEh up to the glyph's FFFFh belong to sequences and are not recorded.
      in_sequence = true;
    } else if (!in_sequence) {
      chars[g].push_back(c);
    }
  }
  if (g != glyphs) throw std::runtime_error("the Unicode table is cut short");

  FontBytes font{};
  for (int code = 0; code < 256; ++code) {
    const char32_t want = cp437_to_unicode(std::uint8_t(code));
    std::size_t found = glyphs;
    if (code == 0) {
      found = 0;  // code 0 has no character; glyph 0 is the blank the font keeps there
    } else if (std::find(chars[std::size_t(code)].begin(), chars[std::size_t(code)].end(), want) !=
               chars[std::size_t(code)].end()) {
      found = std::size_t(code);
    } else {
      // Scans glyphs in index order and stops at the first one listing the character.
      for (std::size_t i = 0; i < glyphs && found == glyphs; ++i)
        for (char32_t c : chars[i])
          if (c == want) found = i;
    }
    if (found == glyphs) throw std::runtime_error("no glyph for code " + std::to_string(code));
    // Glyph data follows the 4-byte header; glyph 65, for example, starts at 4 + 65 * 16 = 1044.
    for (std::size_t l = 0; l < kLines; ++l)
      font[std::size_t(code) * kLines + l] = file[4 + found * height + l];
  }
  return font;
}

}  // namespace kelvo::romfont
