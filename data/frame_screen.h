// The reader's screen template: 80 x 30 cells of character byte then stored
// attribute (nibbles swapped against the screen form), built from
// data/frame/frame_screen.txt.
#pragma once

#include <cstdint>
#include <span>

namespace kelvo::data {

std::span<const std::uint8_t, 4800> frame_screen();

}  // namespace kelvo::data
