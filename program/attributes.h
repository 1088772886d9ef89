// The two forms of a text cell's attribute. On screen the low nibble is the
// foreground and the high nibble the background; the frame template and the
// archive's pages keep the same byte with its nibbles exchanged, so that bit 7
// of the stored form picks the reader's own font. Converting is a 4-bit
// rotation, and the same operation converts either way.
#pragma once

#include <cstdint>

namespace kelvo {

constexpr std::uint8_t stored_to_screen(std::uint8_t stored) { return std::uint8_t((stored << 4) | (stored >> 4)); }
constexpr std::uint8_t screen_to_stored(std::uint8_t screen) { return std::uint8_t((screen << 4) | (screen >> 4)); }

}  // namespace kelvo
