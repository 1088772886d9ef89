// A bare machine with only the VGA on it, and helpers that program the
// adapter through its ports as a DOS program would.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>

#include "platform/machine.h"
#include "platform/vga/vga.h"

namespace kelvo::platform::testing {

// The 25 CRT controller values of the reader's 480-line text timing.
inline constexpr std::array<std::uint8_t, 25> kCrtc80x30 = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0x0B, 0x3E, 0x00, 0x4F, 0x1D, 0x1E, 0x00,
    0x00, 0x00, 0x00, 0xEA, 0xAC, 0xDF, 0x28, 0x1F, 0xE7, 0x04, 0xA3, 0xFF};

class VgaTest : public ::testing::Test {
 protected:
  Machine m;
  Vga vga{m};

  void seq(std::uint8_t index, std::uint8_t value) { m.out8(0x3C4, index), m.out8(0x3C5, value); }
  std::uint8_t seq_read(std::uint8_t index) { return m.out8(0x3C4, index), m.in8(0x3C5); }
  void gc(std::uint8_t index, std::uint8_t value) { m.out8(0x3CE, index), m.out8(0x3CF, value); }
  std::uint8_t gc_read(std::uint8_t index) { return m.out8(0x3CE, index), m.in8(0x3CF); }
  void crtc(std::uint8_t index, std::uint8_t value) { m.out8(0x3D4, index), m.out8(0x3D5, value); }
  std::uint8_t crtc_read(std::uint8_t index) { return m.out8(0x3D4, index), m.in8(0x3D5); }
  void attr(std::uint8_t index, std::uint8_t value) {
    m.in8(0x3DA);
    m.out8(0x3C0, index);
    m.out8(0x3C0, value);
    m.out8(0x3C0, 0x20);
  }
  void dac(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    m.out8(0x3C8, index);
    m.out8(0x3C9, r), m.out8(0x3C9, g), m.out8(0x3C9, b);
  }

  Regs bios(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Regs r;
    r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx;
    m.int86(0x10, r);
    return r;
  }

  // The reader's switch from mode 3 to 80 x 30: 8-dot cells, 25.175 MHz,
  // negative syncs, 480-line CRT timing, panning 0.
  void switch_to_80x30() {
    seq(0x00, 0x01);
    seq(0x01, seq_read(0x01) | 0x01);
    m.out8(0x3C2, std::uint8_t((m.in8(0x3CC) & 0x33) | 0xC0));
    seq(0x00, 0x03);
    crtc(0x11, crtc_read(0x11) & 0x7F);
    for (std::uint8_t i = 0; i < 25; ++i) crtc(i, kCrtc80x30[i]);
    m.in8(0x3DA);
    m.out8(0x3C0, 0x13), m.out8(0x3C0, 0x00), m.out8(0x3C0, 0x20);
  }

  void put_cell(int column, int row, std::uint8_t ch, std::uint8_t attribute) {
    const std::uint16_t off = std::uint16_t((row * 80 + column) * 2);
    m.write8(FarPtr{off, 0xB800}, ch);
    m.write8(FarPtr{std::uint16_t(off + 1), 0xB800}, attribute);
  }

  Frame frame() {
    Frame f;
    vga.render(f);
    return f;
  }

  std::uint32_t dac_argb(std::uint8_t index) const { return vga.registers().dac.argb(index); }
};

}  // namespace kelvo::platform::testing
