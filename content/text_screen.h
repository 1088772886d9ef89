// Writing the reader's parts of the TextScreen (B800h:0000h, 80 x 30 cells,
// character then screen attribute) through the machine, and restoring cells
// from the FrameScreen template.
#pragma once

#include <cstdint>
#include <span>

#include "platform/machine.h"

namespace kelvo {

class TextScreen {
 public:
  static constexpr std::uint16_t kSegment = 0xB800;
  static constexpr int kColumns = 80;
  static constexpr int kRows = 30;

  // frame_screen: 2400 cells of character and stored attribute.
  TextScreen(platform::Machine& m, std::span<const std::uint8_t> frame_screen) : m_(m), frame_(frame_screen) {}

  static platform::FarPtr cell_address(int row, int column) {
    return platform::FarPtr{std::uint16_t((row * kColumns + column) * 2), kSegment};
  }

  void put(int row, int column, std::uint8_t character, std::uint8_t attribute) {
    m_.write16(cell_address(row, column), std::uint16_t(character | (attribute << 8)));
  }
  void put_character(int row, int column, std::uint8_t character) { m_.write8(cell_address(row, column), character); }
  // Consecutive cells (character, attribute pairs) from (row, column) on.
  void put_cells(int row, int column, std::span<const std::uint8_t> cells) {
    m_.write_block(cell_address(row, column), cells);
  }

  // The FrameScreen's cell at the same place, its stored attribute turned to
  // screen form.
  void restore_from_frame(int row, int column);
  void restore_from_frame(int row, int first_column, int last_column) {
    for (int c = first_column; c <= last_column; ++c) restore_from_frame(row, c);
  }

 private:
  platform::Machine& m_;
  std::span<const std::uint8_t> frame_;
};

}  // namespace kelvo
