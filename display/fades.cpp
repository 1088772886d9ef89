// Palettes and fades of the VGA DAC.
#include <algorithm>
#include <array>

#include "display/display.h"
#include "display/vga_ports.h"
#include "program/memory_map.h"

namespace kelvo {
namespace {

// Where set_palette16 puts the tables the BIOS reads through ES:DX.
constexpr platform::FarPtr kPaletteTable{0x0000, memory_map::kDisplayTablesSegment};
constexpr platform::FarPtr kAttributeTable{0x0040, memory_map::kDisplayTablesSegment};

constexpr std::uint16_t kHoldFrames = 16;

}  // namespace

void Display::set_palette16(std::span<const std::uint8_t, kPalette16Bytes> table) {
  platform::Machine& m = m_;
  m.write_block(kPaletteTable, table);
  platform::Regs r;
  r.ax = 0x1012;  // DAC block load: entries 0-15
  r.bx = 0x0000;
  r.cx = 0x0010;
  r.es = kPaletteTable.seg;
  r.dx = kPaletteTable.off;
  m.int86(0x10, r);

  m.write_block(kAttributeTable, kAttributePalette);
  r = {};
  r.ax = 0x1002;  // all palette registers and the border
  r.es = kAttributeTable.seg;
  r.dx = kAttributeTable.off;
  m.int86(0x10, r);
}

void Display::blank_dac() {
  platform::Machine& m = m_;
  m.out8(vga_port::kDacWriteIndex, 0);
  for (std::size_t i = 0; i < kPalette256Bytes; ++i) m.out8(vga_port::kDacData, 0);
}

void Display::fade_palette16(std::span<const std::uint8_t, kPalette16Bytes> target) { fade(fade16_, target); }

void Display::fade_palette256(std::span<const std::uint8_t, kPalette256Bytes> target) { fade(fade256_, target); }

template <std::size_t N>
void Display::load_dac(std::span<const std::uint8_t, N> values) {
  platform::Machine& m = m_;
  m.out8(vga_port::kDacWriteIndex, 0);
  for (std::uint8_t v : values) m.out8(vga_port::kDacData, v);
}

template <std::size_t N>
void Display::fade(FadeState<N>& state, std::span<const std::uint8_t, N> target) {
  platform::Machine& m = m_;
  if (clock_.fades_off()) {
    load_dac(target);
    return;
  }
  // A fade starts from what the DAC shows, not from the table last loaded.
  std::array<std::uint8_t, N> from;
  m.out8(vga_port::kDacReadIndex, 0);
  for (std::uint8_t& c : from) c = m.in8(vga_port::kDacData);
  state.start(from, target);

  for (int k = 0; k < FadeState<N>::kSteps; ++k) {
    // Computed before the wait, written at the start of the retrace.
    state.advance();
    clock_.frame_wait(1);
    load_dac(std::span<const std::uint8_t, N>(state.shown));
  }
  clock_.frame_wait(kHoldFrames);
  load_dac(target);
}

template void Display::fade(FadeState<kPalette16Bytes>&, std::span<const std::uint8_t, kPalette16Bytes>);
template void Display::fade(FadeState<kPalette256Bytes>&, std::span<const std::uint8_t, kPalette256Bytes>);

}  // namespace kelvo
