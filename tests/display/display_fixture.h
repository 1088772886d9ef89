// A fresh PC and reader per test, with helpers to bring the display up the
// way the reader's start-up does.
#pragma once

#include <array>
#include <cstdint>

#include "display/display.h"
#include "platform/pc.h"
#include "program/program.h"

namespace kelvo::test {

inline platform::PcOptions fixed_clock_options() {
  platform::PcOptions options;
  options.clock_hms = std::array<int, 3>{12, 34, 56};
  return options;
}

struct DisplayFixture {
  platform::PC pc{fixed_clock_options()};
  Program program{pc};
  Display& display = program.display;
  platform::Machine& m = pc.machine;

  void bios_mode3() {
    platform::Regs r;
    r.ax = 0x0003;
    m.int86(0x10, r);
  }
  void load_fonts() {
    display.locate_fonts();
    display.load_font(display.rom_font(), 0, 0xFFFF);
    display.load_font(display.custom_font(), 1, 0x0000);
  }
  // Start-up steps from BIOS mode 3 to the frame on screen (DAC still black).
  void bring_up() {
    bios_mode3();
    display.set_palette16(kBlackPalette);
    load_fonts();
    display.blank_dac();
    display.set_text_mode_80x30();
  }
  std::array<std::uint8_t, 48> dac16() const {
    std::array<std::uint8_t, 48> out;
    for (std::size_t i = 0; i < 48; ++i) out[i] = pc.vga.registers().dac.colours[i / 3][i % 3];
    return out;
  }
};

}  // namespace kelvo::test
