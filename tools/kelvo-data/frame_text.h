// The cell-map form of an 80 x 30 screen template (character byte, then
// stored attribute, per cell). Four sections:
//   [character legend]  lines "S XX note": symbol S stands for code XX
//   [attribute legend]  lines "S XX note": symbol S stands for attribute XX
//   [characters]        30 lines "|...|", 80 symbols between the bars; a
//                       symbol not in the legend is its own printable code
//   [attributes]        30 lines "|...|", every symbol from the legend
// Lines starting with '#' outside the grids are comments.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvo::tools {

inline constexpr std::size_t kScreenColumns = 80;
inline constexpr std::size_t kScreenRows = 30;
inline constexpr std::size_t kScreenBytes = kScreenColumns * kScreenRows * 2;

// Throws std::runtime_error naming the line for anything malformed.
std::array<std::uint8_t, kScreenBytes> parse_frame_text(std::string_view text);

// A text form that parse_frame_text reads back to the same bytes. Legend
// symbols are taken from printable characters the screen does not use as
// themselves; throws when a screen needs more of them than there are.
std::string format_frame_text(std::span<const std::uint8_t, kScreenBytes> cells);

}  // namespace kelvo::tools
