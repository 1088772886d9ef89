// The scan-out: turns register state and display memory into the picture
// the monitor shows, the way the CRT controller walks memory and the
// attribute controller and DAC colour it.
//
//   text (attribute 10h bit 0 clear): character from plane 0, attribute from
//     plane 1, glyph rows from plane 2 (font block by character map select
//     and attribute bit 3); 8 or 9 dots per cell; cursor; blink or bright
//     backgrounds
//   16 colours (bit 0 set, bit 6 clear): one bit of each plane per dot
//   256 colours (bits 0 and 6 set): one byte per pixel, the four planes in
//     turn, each pixel two dots wide
// All three honour the start address, the offset, the cell height and double
// scanning, horizontal pixel panning and the line compare split screen. Not
// modelled: preset row scan, cursor skew, underline.
#pragma once

#include <array>
#include <cstdint>

#include "platform/vga/display_memory.h"
#include "platform/vga/frame.h"
#include "platform/vga/registers.h"
#include "platform/vga/timing.h"

namespace kelvo::platform {

class Scanout {
 public:
  Scanout();

  // frame_number: retraces so far; the blink and cursor phases follow it.
  // phase() is all of it that render() uses, for the registers given: two
  // frame numbers with equal phases give the same picture of the same state.
  // `shown` is what phase_shown() says of the same state: a phase the picture
  // does not show (no cell on screen blinks, the cursor is elsewhere) is 0.
  static std::uint8_t phase(const VgaRegisters& r, std::uint64_t frame_number, std::uint8_t shown = 3);
  // Which phases the picture shows at all: bit 0 when a cell on screen has
  // the blink bit (and blinking is on), bit 1 when the cursor is on screen.
  static std::uint8_t phase_shown(const VgaRegisters& r, const DisplayMemory& mem, const VideoTiming& t);
  void render(const VgaRegisters& r, const DisplayMemory& mem, const VideoTiming& t,
              std::uint64_t frame_number, Frame& out) const;

 private:
  void render_text(const VgaRegisters& r, const DisplayMemory& mem, const VideoTiming& t,
                   std::uint64_t frame_number, Frame& out) const;
  void render_planar(const VgaRegisters& r, const DisplayMemory& mem, Frame& out) const;
  void render_256(const VgaRegisters& r, const DisplayMemory& mem, Frame& out) const;

  // For each glyph row byte, eight all-ones or all-zero masks, leftmost dot
  // first: a row of a cell is then bg ^ ((fg ^ bg) & mask) per dot.
  std::array<std::array<std::uint32_t, 8>, 256> row_masks_{};
  // For each plane byte, its eight bits spread to bit 0 of eight nibbles,
  // leftmost dot in the lowest: the four planes OR together into eight
  // 16-colour numbers at once.
  std::array<std::uint32_t, 256> plane_spread_{};
};

}  // namespace kelvo::platform
