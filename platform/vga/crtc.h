// CRT controller, index at 3D4h, data at 3D5h (3B4h/3B5h when the
// miscellaneous output selects monochrome ports).
//
//   00h horizontal total (characters - 5)      01h horizontal display end (- 1)
//   02h/03h horizontal blanking start/end      04h/05h horizontal retrace start/end
//   06h vertical total, low 8 bits (lines - 2)
//   07h overflow: bit 0 vertical total bit 8, bit 1 display end bit 8,
//       bit 2 retrace start bit 8, bit 3 blanking start bit 8, bit 4 line
//       compare bit 8, bit 5 vertical total bit 9, bit 6 display end bit 9,
//       bit 7 retrace start bit 9
//   08h preset row scan
//   09h maximum scan line: bits 0-4 lines per character row - 1, bit 5
//       blanking start bit 9, bit 6 line compare bit 9, bit 7 double scan
//   0Ah cursor start: bits 0-4 first line, bit 5 cursor off
//   0Bh cursor end: bits 0-4 last line, bits 5-6 skew
//   0Ch/0Dh start address, high/low       0Eh/0Fh cursor location, high/low
//   10h vertical retrace start, low 8 bits
//   11h vertical retrace end: bits 0-3 the line counter's low 4 bits at which
//       retrace ends; bit 7 protects 00h-07h from writes (bit 4 of 07h, the
//       line compare bit, stays writable)
//   12h vertical display end, low 8 bits (lines - 1)
//   13h offset: the row pitch in words (in address units: offset x 2)
//   14h underline location: bit 6 double-word addressing
//   15h/16h vertical blanking start/end
//   17h mode control: bit 6 byte (1) or word (0) addressing, bit 5 which
//       address bit word mode wraps in, bit 7 sync enable
//   18h line compare, low 8 bits (split screen)
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::platform {

struct Crtc {
  static constexpr int kCount = 25;
  std::uint8_t index = 0;
  std::array<std::uint8_t, kCount> regs{};

  std::uint8_t read_data() const { return index < kCount ? regs[index] : 0xFF; }
  // A data write as the processor makes it, honouring the protect bit.
  void write_data(std::uint8_t v) {
    if (index >= kCount) return;
    if (index <= 0x07 && protected_()) {
      if (index == 0x07) regs[7] = std::uint8_t((regs[7] & ~0x10) | (v & 0x10));
      return;
    }
    regs[index] = v;
  }

  bool protected_() const { return regs[0x11] & 0x80; }

  int horizontal_total_chars() const { return regs[0x00] + 5; }
  int horizontal_display_chars() const { return regs[0x01] + 1; }
  int vertical_total_lines() const {
    return (regs[0x06] | (regs[0x07] & 0x01) << 8 | (regs[0x07] & 0x20) << 4) + 2;
  }
  int vertical_display_lines() const {
    return (regs[0x12] | (regs[0x07] & 0x02) << 7 | (regs[0x07] & 0x40) << 3) + 1;
  }
  int vertical_retrace_start() const {
    return regs[0x10] | (regs[0x07] & 0x04) << 6 | (regs[0x07] & 0x80) << 2;
  }
  // Retrace lasts until the line counter's low four bits match the end value:
  // 1 to 16 lines.
  int vertical_retrace_lines() const {
    const int n = ((regs[0x11] & 0x0F) - vertical_retrace_start()) & 0x0F;
    return n == 0 ? 16 : n;
  }
  int line_compare() const { return regs[0x18] | (regs[0x07] & 0x10) << 4 | (regs[0x09] & 0x40) << 3; }
  int cell_height() const { return (regs[0x09] & 0x1F) + 1; }
  bool double_scan() const { return regs[0x09] & 0x80; }
  int cursor_start() const { return regs[0x0A] & 0x1F; }
  bool cursor_off() const { return regs[0x0A] & 0x20; }
  int cursor_end() const { return regs[0x0B] & 0x1F; }
  std::uint16_t start_address() const { return std::uint16_t(regs[0x0C] << 8 | regs[0x0D]); }
  std::uint16_t cursor_location() const { return std::uint16_t(regs[0x0E] << 8 | regs[0x0F]); }
  // Address units from one character row to the next.
  int row_pitch() const { return regs[0x13] * 2; }
  bool double_word() const { return regs[0x14] & 0x40; }
  bool byte_mode() const { return regs[0x17] & 0x40; }
  // How many bytes of each plane one address unit spans.
  int address_shift() const { return double_word() ? 2 : byte_mode() ? 0 : 1; }
};

}  // namespace kelvo::platform
