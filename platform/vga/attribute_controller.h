// Attribute controller at 3C0h (index and data through one port, told apart
// by a flip-flop that a read of input status 1 resets to "index"), data read
// at 3C1h.
//
//   index byte: bits 0-4 register, bit 5 palette address source (1 = the
//       palette is in use by the display; 0 = it is being loaded, and the
//       screen shows the overscan colour)
//   00h-0Fh palette: 6-bit colour for each 4-bit attribute colour
//   10h mode control: bit 0 graphics, bit 2 line graphics (9th column copies
//       the 8th for C0h-DFh), bit 3 blink (else bright backgrounds), bit 6
//       8-bit colour (two dots per pixel), bit 7 palette bits 5-4 from 14h
//   11h overscan colour           12h colour plane enable (bits 0-3)
//   13h horizontal pixel panning  14h colour select (bits 0-1 -> DAC bits
//       4-5 when 10h bit 7 is set; bits 2-3 -> DAC bits 6-7)
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::platform {

struct AttributeController {
  static constexpr int kCount = 21;
  std::uint8_t index = 0;  // with the palette address source bit
  bool data_next = false;  // the flip-flop: false = next write is an index
  std::array<std::uint8_t, kCount> regs{};

  void write(std::uint8_t v) {
    if (!data_next) {
      index = v & 0x3F;
    } else if (const int i = index & 0x1F; i < kCount) {
      regs[std::size_t(i)] = v;
    }
    data_next = !data_next;
  }
  std::uint8_t read_data() const {
    const int i = index & 0x1F;
    return i < kCount ? regs[std::size_t(i)] : 0;
  }
  void reset_flip_flop() { data_next = false; }

  bool palette_in_use() const { return index & 0x20; }
  bool graphics() const { return regs[0x10] & 0x01; }
  bool line_graphics() const { return regs[0x10] & 0x04; }
  bool blink() const { return regs[0x10] & 0x08; }
  bool eight_bit() const { return regs[0x10] & 0x40; }
  std::uint8_t overscan() const { return regs[0x11]; }
  std::uint8_t plane_enable() const { return regs[0x12] & 0x0F; }

  // The DAC index for a 4-bit attribute colour.
  std::uint8_t dac_index(int colour) const {
    const std::uint8_t p = regs[std::size_t(colour & 0x0F)];
    const std::uint8_t sel = regs[0x14];
    std::uint8_t v =
        (regs[0x10] & 0x80) ? std::uint8_t((p & 0x0F) | (sel & 0x03) << 4) : std::uint8_t(p & 0x3F);
    return std::uint8_t(v | (sel & 0x0C) << 4);
  }
};

}  // namespace kelvo::platform
