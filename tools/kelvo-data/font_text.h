// The text-art form of an 8x16 font: one block per code, a "## XX name"
// header and 16 rows of '#' (pixel) and '.' (none), leftmost column = bit 7.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvo::tools {

inline constexpr std::size_t kGlyphCount = 256;
inline constexpr std::size_t kGlyphRows = 16;
inline constexpr std::size_t kFontBytes = kGlyphCount * kGlyphRows;

struct FontText {
  std::array<std::uint8_t, kFontBytes> bytes{};
  std::array<std::string, kGlyphCount> names;  // the header's description
};

// Throws std::runtime_error naming the line for anything malformed: a code
// given twice or missing, a row that is not 8 of '#'/'.', a block that is
// not exactly 16 rows.
FontText parse_font_text(std::string_view text);

// Writes the canonical text form; parse_font_text gives the same bytes back.
std::string format_font_text(std::span<const std::uint8_t, kFontBytes> bytes,
                             const std::array<std::string, kGlyphCount>& names = {});

}  // namespace kelvo::tools
