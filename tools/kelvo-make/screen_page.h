// One magazine page as the author made it: 80 x 25 cells, each a character
// byte and a stored attribute. A stored attribute with bit 7 clear is an
// ordinary PC attribute (low nibble ink 0-15, high nibble paper 0-7) shown
// in the ROM font; with bit 7 set the cell shows the magazine's own font,
// ink in the high nibble (8-15) and paper in the low nibble (0-15).
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::make {

constexpr int kPageColumns = 80;
constexpr int kPageRows = 25;
constexpr int kPageCells = kPageColumns * kPageRows;  // 2000
constexpr std::uint8_t kDefaultAttribute = 0x07;     // light grey on black

struct ScreenPage {
  // Interleaved like a .bin file: character, stored attribute, cell by cell.
  std::array<std::uint8_t, kPageCells * 2> cells{};

  ScreenPage() {
    for (int i = 0; i < kPageCells; ++i) {
      cells[2 * i] = ' ';
      cells[2 * i + 1] = kDefaultAttribute;
    }
  }
  std::uint8_t& ch(int row, int col) { return cells[2 * (row * kPageColumns + col)]; }
  std::uint8_t& attr(int row, int col) { return cells[2 * (row * kPageColumns + col) + 1]; }
  std::uint8_t ch(int row, int col) const { return cells[2 * (row * kPageColumns + col)]; }
  std::uint8_t attr(int row, int col) const { return cells[2 * (row * kPageColumns + col) + 1]; }
  bool operator==(const ScreenPage&) const = default;
};

}  // namespace kelvo::make
