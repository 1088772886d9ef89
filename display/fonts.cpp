// The two resident fonts in plane 2 of the VGA's memory.
#include <array>

#include "display/display.h"
#include "display/vga_ports.h"
#include "program/memory_map.h"

namespace kelvo {
namespace {

using vga_port::read_indexed;
using vga_port::write_indexed;

constexpr std::uint16_t kFontWindowSegment = 0xA000;
constexpr std::uint16_t kFontBlockBytes = 0x4000;
constexpr std::size_t kGlyphs = 256;
constexpr std::size_t kGlyphBytes = 16;  // shown lines of a 32-byte slot

}  // namespace

void Display::locate_fonts() {
  custom_font_ = platform::FarPtr{0, memory_map::kCustomFontSegment};
  platform::Regs r;
  r.ax = 0x1130;
  r.bx = 0x0600;  // BH=06h: the ROM 8x16 font
  m_.int86(0x10, r);
  rom_font_ = platform::FarPtr{r.bp, r.es};
}

void Display::load_font(platform::FarPtr source, std::uint8_t block, std::uint16_t mask) {
  platform::Machine& m = m_;
  std::array<std::uint8_t, kGlyphs * kGlyphBytes> glyphs;
  m.read_block(source, glyphs);

  font_plane_open();
  platform::FarPtr dest{std::uint16_t(block * kFontBlockBytes), kFontWindowSegment};
  for (std::size_t g = 0; g < kGlyphs; ++g) {
    for (std::size_t w = 0; w < kGlyphBytes; w += 2) {
      const std::size_t at = g * kGlyphBytes + w;
      const std::uint16_t word = std::uint16_t(glyphs[at] | (glyphs[at + 1] << 8));
      m.write16(dest, std::uint16_t(word ^ mask));
      dest = dest.plus(2);
    }
    dest = dest.plus(16);  // the unshown half of the slot is skipped, not written
  }
  font_plane_close();
}

void Display::font_plane_open() {
  platform::Machine& m = m_;
  // Memory map 01b (64 KB at A000h), odd/even chaining off, graphics bit kept.
  saved_gc_misc_ = read_indexed(m, vga_port::kGraphics, 0x06);
  m.out8(vga_port::kGraphics + 1, std::uint8_t((saved_gc_misc_ & 0xF1) | 0x04));
  // Host odd/even addressing off.
  saved_gc_mode_ = read_indexed(m, vga_port::kGraphics, 0x05);
  m.out8(vga_port::kGraphics + 1, std::uint8_t(saved_gc_mode_ & 0xEF));
  // Sequential addressing.
  saved_seq_memory_mode_ = read_indexed(m, vga_port::kSequencer, 0x04);
  m.out8(vga_port::kSequencer + 1, std::uint8_t(saved_seq_memory_mode_ | 0x04));
  set_map_mask(0x04);
}

void Display::font_plane_close() {
  platform::Machine& m = m_;
  write_indexed(m, vga_port::kSequencer, 0x04, saved_seq_memory_mode_);
  write_indexed(m, vga_port::kGraphics, 0x05, saved_gc_mode_);
  write_indexed(m, vga_port::kGraphics, 0x06, saved_gc_misc_);
  set_map_mask(0x03);  // planes 0 and 1: characters and attributes
}

void Display::set_map_mask(std::uint8_t planes) { write_indexed(m_, vga_port::kSequencer, 0x02, planes); }

}  // namespace kelvo
