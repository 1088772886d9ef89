// The ROM font's reviewable text form, and its conversions.
//
// The text form: lines starting with '#' are comments; each glyph is a line
// "glyph XX" (its code, two hex digits, 00 to FF in order) followed by 16
// lines of 8 characters, '#' for a set dot and '.' for a clear one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::romfont {

inline constexpr std::size_t kGlyphs = 256;
inline constexpr std::size_t kLines = 16;
using FontBytes = std::array<std::uint8_t, kGlyphs * kLines>;

// Throws std::runtime_error naming the line of the first fault.
FontBytes parse_font_text(std::string_view text);
std::string format_font_text(const FontBytes& font, std::string_view header_comment);
// A C++ source defining kelvo::platform::rom_font_8x16().
std::string font_cpp_source(const FontBytes& font);

}  // namespace kelvo::romfont
