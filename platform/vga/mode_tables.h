// The register values a mode set programs: the standard IBM VGA parameter
// tables for the modes this BIOS knows, and the default colours it loads.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::platform {

struct ModeTable {
  std::uint8_t mode;
  bool text;
  std::uint8_t columns, rows, char_height;
  std::uint16_t page_bytes;
  std::uint8_t misc;
  std::array<std::uint8_t, 5> seq;
  std::array<std::uint8_t, 25> crtc;
  std::array<std::uint8_t, 21> attr;
  std::array<std::uint8_t, 9> gc;
  bool dac_256;  // default DAC: the 256-colour table, else the 64 EGA colours
};

// The table for a BIOS mode number (bit 7 already cleared), or nullptr.
const ModeTable* find_mode_table(std::uint8_t mode);

using DacTable = std::array<std::array<std::uint8_t, 3>, 256>;
// Entries 0-63: the 64 colours of the EGA's rgbRGB bits.
DacTable ega_dac_table();
// The default colours of the 256-colour mode: 16 CGA colours, 16 greys,
// 9 hue rings of 24 (3 intensities x 3 saturations), 8 blacks.
DacTable vga_dac_table();

}  // namespace kelvo::platform
