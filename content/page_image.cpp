#include "content/page_image.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kelvo {

std::size_t unpack_rle(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out) {
  std::size_t in = 0;
  std::size_t written = 0;
  const auto emit_room = [&](std::size_t want) { return std::min(want, out.size() - written); };
  while (in < packed.size()) {
    const std::uint8_t c = packed[in++];
    if (c & 0x80) {
      if (in == packed.size()) break;  // the run's value is missing
      const std::uint8_t v = packed[in++];
      const std::size_t n = emit_room(c & 0x7Fu);
      std::fill_n(out.begin() + std::ptrdiff_t(written), n, v);
      written += n;
    } else {
      const std::size_t held = std::min<std::size_t>(c, packed.size() - in);
      const std::size_t n = emit_room(held);
      std::copy_n(packed.begin() + std::ptrdiff_t(in), n, out.begin() + std::ptrdiff_t(written));
      written += n;
      in += held;
    }
  }
  return written;
}

void fill_blank_planes(std::span<std::uint8_t, kPlaneBytes> planes, std::uint16_t archive_key) {
  const auto key_low = std::uint8_t(archive_key);
  const auto key_high = std::uint8_t(archive_key >> 8);
  std::fill_n(planes.begin(), kPageCells, std::uint8_t(kBlankCharacter ^ key_low));
  std::fill_n(planes.begin() + kPageCells, kPageCells, std::uint8_t(kBlankStoredAttribute ^ key_high));
}

namespace {
// Bytes b0..b3 of x as b0 0 b1 0 b2 0 b3 0, low byte first.
constexpr std::uint64_t spread_bytes(std::uint32_t x) {
  std::uint64_t v = x;
  v = (v | v << 16) & 0x0000FFFF0000FFFFull;
  return (v | v << 8) & 0x00FF00FF00FF00FFull;
}
}  // namespace

void decode_page(std::span<const std::uint8_t, kPlaneBytes> planes, std::uint16_t archive_key, PageImage& page) {
  static_assert(std::endian::native == std::endian::little, "cells are stored as little-endian words");
  static_assert(kPageCells % 8 == 0);
  // Eight cells at a time in 64-bit words: every page of an entry is decoded
  // when it loads, and the byte-at-a-time form cost more than the rest of
  // loading. Per cell it is the same: character ^ key low, and the stored
  // attribute ^ key high with its nibbles swapped.
  constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
  const std::uint64_t key_low = (archive_key & 0xFFu) * kEveryByte;
  const std::uint64_t key_high = (archive_key >> 8) * kEveryByte;
  static_assert(stored_to_screen(0x12) == 0x21, "the attribute's nibbles swap");
  for (std::size_t k = 0; k < kPageCells; k += 8) {
    std::uint64_t characters, stored;
    std::memcpy(&characters, planes.data() + k, 8);
    std::memcpy(&stored, planes.data() + kPageCells + k, 8);
    characters ^= key_low;
    stored ^= key_high;
    const std::uint64_t attributes = (stored << 4 & 0xF0F0F0F0F0F0F0F0ull) | (stored >> 4 & 0x0F0F0F0F0F0F0F0Full);
    const std::uint64_t cells[2] = {
        spread_bytes(std::uint32_t(characters)) | spread_bytes(std::uint32_t(attributes)) << 8,
        spread_bytes(std::uint32_t(characters >> 32)) | spread_bytes(std::uint32_t(attributes >> 32)) << 8};
    std::memcpy(page.data() + 2 * k, cells, sizeof cells);
  }
}

}  // namespace kelvo
