// The reader's own 256-glyph font (8x16, 16 bytes per glyph, bit 7 leftmost),
// built from data/font/custom_font.txt.
#pragma once

#include <cstdint>
#include <span>

namespace kelvo::data {

std::span<const std::uint8_t, 4096> custom_font();

}  // namespace kelvo::data
