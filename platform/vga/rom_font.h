// The BIOS's 8x16 character set in code page 437 order: 256 glyphs of 16
// bytes, one byte per scan line from the top, bit 7 the leftmost dot.
// Generated at build time from data/rom_font/ by kelvo-romfont.
#pragma once

#include <cstdint>
#include <span>

namespace kelvo::platform {

inline constexpr std::size_t kRomFontBytes = 4096;
std::span<const std::uint8_t, kRomFontBytes> rom_font_8x16();

}  // namespace kelvo::platform
