#include "platform/vga/scanout.h"

#include <algorithm>

namespace kelvo::platform {

namespace {

// Plane-2 offset of font block n: blocks 0-3 at 16 KB steps, blocks 4-7 in
// the 8 KB gaps between them.
std::uint32_t font_block_base(int block) {
  return block < 4 ? std::uint32_t(block) * 0x4000u : std::uint32_t(block - 4) * 0x4000u + 0x2000u;
}

// What one character clock of a text row shows.
struct Cell {
  std::uint32_t fg, bg;
  const std::uint8_t* glyph;  // 32-byte slot in plane 2
  bool ninth_repeats;         // line graphics: dot 9 copies dot 8
  bool cursor;
};

}  // namespace

Scanout::Scanout() {
  for (int bits = 0; bits < 256; ++bits)
    for (int i = 0; i < 8; ++i) row_masks_[std::size_t(bits)][std::size_t(i)] = (bits & (0x80 >> i)) ? ~0u : 0u;
}

void Scanout::render(const VgaRegisters& r, const DisplayMemory& mem, const VideoTiming& t,
                     std::uint64_t frame_number, Frame& out) const {
  out.width = t.display_dots;
  out.height = t.display_lines;
  out.refresh_hz = t.refresh_hz();
  out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
  if (r.seq.screen_off()) {
    std::fill(out.pixels.begin(), out.pixels.end(), 0xFF000000u);
  } else if (!r.attr.palette_in_use()) {
    // While the palette is being loaded the attribute controller sends the
    // overscan colour for the whole screen.
    std::fill(out.pixels.begin(), out.pixels.end(), r.dac.argb(r.attr.overscan()));
  } else if (!r.attr.graphics()) {
    render_text(r, mem, t, frame_number, out);
  } else if (r.attr.eight_bit()) {
    render_256(r, mem, out);
  } else {
    render_planar(r, mem, out);
  }
}

void Scanout::render_text(const VgaRegisters& r, const DisplayMemory& mem, const VideoTiming& t,
                          std::uint64_t frame_number, Frame& out) const {
  const Crtc& crtc = r.crtc;
  const int width = t.char_width;
  const int columns = out.width / width;
  const int cell_h = crtc.cell_height();
  const int scan_repeat = crtc.double_scan() ? 2 : 1;
  const int shift = crtc.address_shift();
  const std::uint8_t* chars = mem.plane(0);
  const std::uint8_t* attrs = mem.plane(1);
  const std::uint8_t* font = mem.plane(2);
  const std::uint32_t block_a = font_block_base(r.seq.map_a_block());
  const std::uint32_t block_b = font_block_base(r.seq.map_b_block());
  const bool blink = r.attr.blink();
  const bool blink_visible = ((frame_number >> 4) & 1) == 0;   // 16 frames on, 16 off
  const bool cursor_phase = ((frame_number >> 3) & 1) == 0;    // 8 frames on, 8 off
  const int cursor_first = crtc.cursor_start();
  const int cursor_last = std::min(crtc.cursor_end(), cell_h - 1);
  const bool cursor_shown = !crtc.cursor_off() && cursor_first <= crtc.cursor_end() && cursor_first < cell_h &&
                            cursor_phase;
  const bool line_graphics = r.attr.line_graphics() && width == 9;

  std::array<std::uint32_t, 16> colour{};
  for (int i = 0; i < 16; ++i) colour[std::size_t(i)] = r.dac.argb(r.attr.dac_index(i & r.attr.plane_enable()));

  std::array<Cell, 256> cells;  // horizontal display end is at most 256 characters
  const int row_lines = cell_h * scan_repeat;
  for (int row = 0; row * row_lines < out.height; ++row) {
    const std::uint32_t row_address = std::uint32_t(crtc.start_address() + row * crtc.row_pitch());
    for (int c = 0; c < columns; ++c) {
      const std::uint32_t address = (row_address + std::uint32_t(c)) & 0xFFFF;
      const std::uint32_t byte = (address << shift) & 0xFFFF;
      const std::uint8_t ch = chars[byte];
      const std::uint8_t at = attrs[byte];
      Cell& cell = cells[std::size_t(c)];
      cell.fg = colour[at & 0x0F];
      cell.bg = colour[blink ? (at >> 4) & 0x07 : at >> 4];
      if (blink && (at & 0x80) && !blink_visible) cell.fg = cell.bg;
      cell.glyph = font + ((at & 0x08) ? block_a : block_b) + std::uint32_t(ch) * 32u;
      cell.ninth_repeats = line_graphics && ch >= 0xC0 && ch <= 0xDF;
      cell.cursor = cursor_shown && address == crtc.cursor_location();
    }
    const int y0 = row * row_lines;
    const int lines = std::min(row_lines, out.height - y0);
    for (int l = 0; l < lines; ++l) {
      const int glyph_line = l / scan_repeat;
      std::uint32_t* px = out.pixels.data() + std::size_t(y0 + l) * std::size_t(out.width);
      for (int c = 0; c < columns; ++c) {
        const Cell& cell = cells[std::size_t(c)];
        const bool cursor_line = cell.cursor && glyph_line >= cursor_first && glyph_line <= cursor_last;
        const std::uint8_t bits = cursor_line ? 0xFF : cell.glyph[glyph_line];
        const auto& m = row_masks_[bits];
        const std::uint32_t diff = cell.fg ^ cell.bg;
        for (int i = 0; i < 8; ++i) px[i] = cell.bg ^ (diff & m[std::size_t(i)]);
        if (width == 9) px[8] = (cursor_line || (cell.ninth_repeats && (bits & 1))) ? cell.fg : cell.bg;
        px += width;
      }
    }
  }
}

void Scanout::render_planar(const VgaRegisters& r, const DisplayMemory& mem, Frame& out) const {
  const Crtc& crtc = r.crtc;
  const int row_lines = crtc.cell_height() * (crtc.double_scan() ? 2 : 1);
  const int shift = crtc.address_shift();
  const int char_clocks = out.width / 8;
  const std::uint8_t enable = r.attr.plane_enable();
  std::array<std::uint32_t, 16> colour{};
  for (int i = 0; i < 16; ++i) colour[std::size_t(i)] = r.dac.argb(r.attr.dac_index(i & enable));
  const std::uint8_t* p0 = mem.plane(0);
  const std::uint8_t* p1 = mem.plane(1);
  const std::uint8_t* p2 = mem.plane(2);
  const std::uint8_t* p3 = mem.plane(3);
  for (int y = 0; y < out.height; ++y) {
    const std::uint32_t row_address = std::uint32_t(crtc.start_address() + (y / row_lines) * crtc.row_pitch());
    std::uint32_t* px = out.pixels.data() + std::size_t(y) * std::size_t(out.width);
    for (int c = 0; c < char_clocks; ++c) {
      const std::uint32_t byte = ((row_address + std::uint32_t(c)) << shift) & 0xFFFF;
      const std::uint8_t b0 = p0[byte], b1 = p1[byte], b2 = p2[byte], b3 = p3[byte];
      for (int i = 7; i >= 0; --i) {
        const int index = (b0 >> i & 1) | (b1 >> i & 1) << 1 | (b2 >> i & 1) << 2 | (b3 >> i & 1) << 3;
        *px++ = colour[std::size_t(index)];
      }
    }
    std::fill(px, out.pixels.data() + std::size_t(y + 1) * std::size_t(out.width), colour[0]);
  }
}

void Scanout::render_256(const VgaRegisters& r, const DisplayMemory& mem, Frame& out) const {
  const Crtc& crtc = r.crtc;
  const int row_lines = crtc.cell_height() * (crtc.double_scan() ? 2 : 1);
  const int shift = crtc.address_shift();
  const int char_clocks = out.width / 8;
  // Both nibbles of a pixel pass the palette registers; with the identity
  // palette the byte is the DAC index unchanged.
  std::array<std::uint32_t, 256> colour{};
  for (int i = 0; i < 256; ++i) {
    const int lo = r.attr.regs[std::size_t(i & 0x0F)] & 0x0F;
    const int hi = r.attr.regs[std::size_t(i >> 4)] & 0x0F;
    colour[std::size_t(i)] = r.dac.argb(std::uint8_t(lo | hi << 4));
  }
  for (int y = 0; y < out.height; ++y) {
    const std::uint32_t row_address = std::uint32_t(crtc.start_address() + (y / row_lines) * crtc.row_pitch());
    std::uint32_t* px = out.pixels.data() + std::size_t(y) * std::size_t(out.width);
    for (int c = 0; c < char_clocks; ++c) {
      const std::uint32_t byte = ((row_address + std::uint32_t(c)) << shift) & 0xFFFF;
      for (int p = 0; p < 4; ++p) {
        const std::uint32_t argb = colour[mem.plane(p)[byte]];
        *px++ = argb;
        *px++ = argb;
      }
    }
    std::fill(px, out.pixels.data() + std::size_t(y + 1) * std::size_t(out.width), colour[0]);
  }
}

}  // namespace kelvo::platform
