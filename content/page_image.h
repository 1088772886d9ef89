// Packed pages and their decoding: the run-length unpacker, the descrambling
// of the two planes with archive_key, and the PageImage it yields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "program/attributes.h"

namespace kelvo {

inline constexpr std::size_t kPageColumns = 80;
inline constexpr std::size_t kPageRows = 25;
inline constexpr std::size_t kPageCells = kPageColumns * kPageRows;  // 2000
inline constexpr std::size_t kPlaneBytes = 2 * kPageCells;           // both planes: 4000
inline constexpr std::size_t kPackedMaxBytes = 8192;   // the half of the ReadBuffer a packed page goes to
inline constexpr std::size_t kUnpackedMaxBytes = 8192;  // the other half, for the planes

// A blank cell, where a damaged record leaves part of a page undefined: a
// space in stored attribute 0Fh, exactly as the frame's empty page area.
inline constexpr std::uint8_t kBlankCharacter = 0x20;
inline constexpr std::uint8_t kBlankStoredAttribute = 0x0F;

// One decoded page: 2000 cells, character then screen attribute, row by row.
using PageImage = std::array<std::uint8_t, kPlaneBytes>;

// Unpacks run-length packets from `packed` into `out`, consuming every input
// byte, and returns the number of bytes written.
//   c = 80h..FFh, v: (c AND 7Fh) copies of v
//   c = 00h..7Fh, then c bytes: those bytes
// Output that would pass the end of `out` is dropped. A packet cut short by
// the end of the input emits only what it holds (a lone run byte: nothing).
std::size_t unpack_rle(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out);

// Fills the first 4000 bytes of `planes` with scrambled blanks, so that any
// part of the page the packed stream does not reach decodes as blank cells.
void fill_blank_planes(std::span<std::uint8_t, kPlaneBytes> planes, std::uint16_t archive_key);

// Descrambles the character plane (bytes 0..1999, XOR the key's low byte) and
// the attribute plane (2000..3999, XOR the high byte, stored to screen form).
void decode_page(std::span<const std::uint8_t, kPlaneBytes> planes, std::uint16_t archive_key, PageImage& page);

}  // namespace kelvo
