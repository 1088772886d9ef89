// The palette tables held in the program: RGB triples of 6-bit DAC values
// from DAC entry 0, and the attribute controller's palette for int 10h
// AX=1002h.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo {

inline constexpr std::size_t kPalette16Bytes = 48;
inline constexpr std::size_t kPalette256Bytes = 768;

// The 16 text colours, the usual PC set.
inline constexpr std::array<std::uint8_t, kPalette16Bytes> kTextPalette = {
    0,  0,  0,   0,  0,  42,  0,  42, 0,   0,  42, 42,  //  0 black, 1 blue, 2 green, 3 cyan
    42, 0,  0,   42, 0,  42,  42, 21, 0,   42, 42, 42,  //  4 red, 5 magenta, 6 brown, 7 light grey
    21, 21, 21,  21, 21, 63,  21, 63, 21,  21, 63, 63,  //  8 dark grey, 9 light blue, 10 light green, 11 light cyan
    63, 21, 21,  63, 21, 63,  63, 63, 21,  63, 63, 63,  // 12 light red, 13 light magenta, 14 yellow, 15 white
};

inline constexpr std::array<std::uint8_t, kPalette16Bytes> kBlackPalette = {};

// Palette registers 0-15 as the identity (text colour n is DAC entry n), then
// the border register: DAC entry 0.
inline constexpr std::array<std::uint8_t, 17> kAttributePalette = {0, 1, 2,  3,  4,  5,  6,  7, 8,
                                                                   9, 10, 11, 12, 13, 14, 15, 0};

}  // namespace kelvo
