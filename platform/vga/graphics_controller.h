// Graphics controller, index at 3CEh, data at 3CFh.
//
//   00h set/reset: bits 0-3, a fill value per plane
//   01h enable set/reset: bits 0-3, planes that take set/reset in write mode 0
//   02h colour compare, 07h colour don't care: read mode 1
//   03h data rotate: bits 0-2 rotate count, bits 3-4 function (copy, AND,
//       OR, XOR with the latches)
//   04h read map select: bits 0-1, the plane a read mode 0 read returns
//   05h mode: bits 0-1 write mode, bit 3 read mode, bit 4 host odd/even reads,
//       bits 5-6 shift modes (scan-out uses the attribute controller instead)
//   06h miscellaneous: bit 0 graphics mode, bit 1 odd/even chaining, bits 2-3
//       memory map select: 0 A000h 128K, 1 A000h 64K, 2 B000h 32K, 3 B800h 32K
//   08h bit mask: bits a write may change; the others come from the latches
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::platform {

struct GraphicsController {
  static constexpr int kCount = 9;
  std::uint8_t index = 0;
  std::array<std::uint8_t, kCount> regs{};

  std::uint8_t read_data() const { return index < kCount ? regs[index] : 0xFF; }
  void write_data(std::uint8_t v) {
    if (index < kCount) regs[index] = v;
  }

  std::uint8_t set_reset() const { return regs[0] & 0x0F; }
  std::uint8_t enable_set_reset() const { return regs[1] & 0x0F; }
  std::uint8_t colour_compare() const { return regs[2] & 0x0F; }
  int rotate_count() const { return regs[3] & 0x07; }
  int function() const { return (regs[3] >> 3) & 0x03; }
  int read_map() const { return regs[4] & 0x03; }
  int write_mode() const { return regs[5] & 0x03; }
  bool read_mode_compare() const { return regs[5] & 0x08; }
  bool odd_even_reads() const { return regs[5] & 0x10; }
  int memory_map() const { return (regs[6] >> 2) & 0x03; }
  std::uint8_t colour_dont_care() const { return regs[7] & 0x0F; }
  std::uint8_t bit_mask() const { return regs[8]; }

  // The host window the memory map select opens, as linear base and size.
  std::uint32_t window_base() const {
    static constexpr std::uint32_t kBase[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
    return kBase[memory_map()];
  }
  std::uint32_t window_size() const {
    static constexpr std::uint32_t kSize[4] = {0x20000, 0x10000, 0x8000, 0x8000};
    return kSize[memory_map()];
  }
};

}  // namespace kelvo::platform
