// Sequencer, index at 3C4h, data at 3C5h.
//
//   00h reset: bits 0/1 asynchronous/synchronous reset (both 1 = running)
//   01h clocking mode: bit 0 8-dot characters (else 9), bit 3 dot clock / 2,
//       bit 5 screen off (the picture goes black, memory stays reachable)
//   02h map mask: bits 0-3, the planes a host write reaches
//   03h character map select: map A (attribute bit 3 set) = bits 5,3,2;
//       map B (attribute bit 3 clear) = bits 4,1,0; each a font block 0-7
//   04h memory mode: bit 1 extended memory, bit 2 odd/even host writes
//       disabled (sequential), bit 3 chain-4
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::platform {

struct Sequencer {
  static constexpr int kCount = 5;
  std::uint8_t index = 0;
  std::array<std::uint8_t, kCount> regs{};

  std::uint8_t read_data() const { return index < kCount ? regs[index] : 0xFF; }
  void write_data(std::uint8_t v) {
    if (index < kCount) regs[index] = v;
  }

  bool eight_dot() const { return regs[1] & 0x01; }
  bool half_dot_clock() const { return regs[1] & 0x08; }
  bool screen_off() const { return regs[1] & 0x20; }
  std::uint8_t map_mask() const { return regs[2] & 0x0F; }
  bool odd_even_writes() const { return !(regs[4] & 0x04); }
  bool chain4() const { return regs[4] & 0x08; }
  // The font block of character map A (attribute bit 3 set) and B.
  int map_a_block() const { return ((regs[3] >> 5) & 1) << 2 | ((regs[3] >> 2) & 3); }
  int map_b_block() const { return ((regs[3] >> 4) & 1) << 2 | (regs[3] & 3); }
};

}  // namespace kelvo::platform
