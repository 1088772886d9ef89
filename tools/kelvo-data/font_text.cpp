/*
 * Reads and writes the text-art form of a 256-glyph, 16-row font. parse_font_text walks the
 * numbered lines, keeping the open block's code, its row count and its header line. Each new
 * header, and the end of the text, closes the previous block through close_block, which insists on
 * exactly 16 rows. Each row packs into one byte at code * 16 + row, and a bitset of codes seen
 * catches duplicates and, at the end, any code that never got a header. format_font_text writes
 * every code in order in the same layout, so its output parses back to the same bytes.
 */
#include "tools/kelvo-data/font_text.h"

#include <bitset>
#include <stdexcept>

#include "tools/kelvo-data/text_lines.h"

namespace kelvo::tools {
namespace {

// Returns -1 for anything that is not a hex digit in either case.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

FontText parse_font_text(std::string_view text) {
  FontText font;
  std::bitset<kGlyphCount> seen;
  int code = -1;
  std::size_t rows = 0;
  const TextLine* header = nullptr;
  // Before the first header code is -1, so this check is skipped, and header then points into the
  // lines vector, which lives until the function returns.
  auto close_block = [&] {
    if (code >= 0 && rows != kGlyphRows) fail_at(*header, "glyph has " + std::to_string(rows) + " rows, not 16");
  };
  const auto lines = split_lines(text);
  for (const TextLine& line : lines) {
    std::string_view s = line.text;
    if (s.starts_with("## ")) {
      close_block();
      // The two hex digits sit right after "## ", and a sixth character has to be a space, so "##
      // 4" and "## 41x" are both rejected.
      if (s.size() < 5 || hex_digit(s[3]) < 0 || hex_digit(s[4]) < 0 || (s.size() > 5 && s[5] != ' '))
        fail_at(line, "a block header is '## XX name' with XX two hex digits");
      // For example, "## 4A" gives 4 * 16 + 10 = 74.
      code = hex_digit(s[3]) * 16 + hex_digit(s[4]);
      if (seen[std::size_t(code)]) fail_at(line, "code given twice");
      seen[std::size_t(code)] = true;
      // The name begins after the space, so "## 41" and "## 41 " both store an empty name.
      font.names[std::size_t(code)] = s.size() > 6 ? std::string(s.substr(6)) : std::string();
      rows = 0;
      header = &line;
      continue;
    }
    // A comment is "# text" (a glyph row never holds a space).
    if (s.empty() || s == "#" || s.starts_with("# ")) continue;
    if (code < 0) fail_at(line, "glyph row before the first block header");
    if (rows == kGlyphRows) fail_at(line, "more than 16 rows in a glyph");
    if (s.size() != 8) fail_at(line, "a glyph row is 8 of '#' and '.'");
    std::uint8_t bits = 0;
    for (std::size_t x = 0; x < 8; ++x) {
      if (s[x] == '#') {
        // The leftmost column is bit 7, so "#......#" packs to 0x81.
        bits = std::uint8_t(bits | (0x80 >> x));
      } else if (s[x] != '.') {
        fail_at(line, "a glyph row is 8 of '#' and '.'");
      }
    }
    // For example, row 3 of code 0x41 lands at 65 * 16 + 3 = 1043.
    font.bytes[std::size_t(code) * kGlyphRows + rows++] = bits;
  }
  close_block();
  // Only the lowest missing code is reported, written as two hex digits.
  if (!seen.all()) {
    for (std::size_t c = 0; c < kGlyphCount; ++c) {
      if (!seen[c]) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        throw std::runtime_error(std::string("glyph ") + kHex[c >> 4] + kHex[c & 15] + " is missing");
      }
    }
  }
  return font;
}

std::string format_font_text(std::span<const std::uint8_t, kFontBytes> bytes,
                             const std::array<std::string, kGlyphCount>& names) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Each glyph needs 16 rows of 9 characters, plus room for a header and a blank line.
  out.reserve(kGlyphCount * (kGlyphRows * 9 + 24));
  for (std::size_t c = 0; c < kGlyphCount; ++c) {
    out += "## ";
    out += kHex[c >> 4];
    out += kHex[c & 15];
    // An empty name writes a bare "## XX", which the parser reads back as an empty name.
    if (!names[c].empty()) out += ' ' + names[c];
    out += '\n';
    for (std::size_t r = 0; r < kGlyphRows; ++r) {
      const std::uint8_t bits = bytes[c * kGlyphRows + r];
      for (int x = 0; x < 8; ++x) out += (bits & (0x80 >> x)) ? '#' : '.';
      out += '\n';
    }
    out += '\n';
  }
  return out;
}

}  // namespace kelvo::tools
