#include "platform/vga/scanout.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kelvo::platform {

namespace {

// Plane-2 offset of font block n: blocks 0-3 at 16 KB steps, blocks 4-7 in
// the 8 KB gaps between them.
std::uint32_t font_block_base(int block) {
  return block < 4 ? std::uint32_t(block) * 0x4000u : std::uint32_t(block - 4) * 0x4000u + 0x2000u;
}

// Horizontal pixel panning (attribute 13h) in dots: with 9-dot cells the
// value 8 means none and 0-7 shift by 1-8; otherwise 0-7 shift by as many
// dots (in 256-colour mode by whole two-dot pixels).
int pan_dots(const AttributeController& a, int char_width) {
  const int v = a.regs[0x13] & 0x0F;
  if (v >= 8) return 0;
  if (a.eight_bit()) return v & 6;
  return char_width == 9 ? v + 1 : v;
}

// Where scan line y of the picture reads memory. Below the line compare
// line the picture starts again from address 0 (the split screen), panned
// or not by attribute 10h bit 5.
struct ScanLine {
  std::uint32_t row_address;  // in address units
  int line_in_row;            // scan lines into the character row, doubling included
  bool pans;
};
ScanLine scan_line(const Crtc& crtc, const AttributeController& attr, int y) {
  const int row_lines = crtc.cell_height() * (crtc.double_scan() ? 2 : 1);
  std::uint32_t base = crtc.start_address();
  bool pans = true;
  if (const int split = crtc.line_compare(); y > split) {
    y -= split + 1;
    base = 0;
    pans = !(attr.regs[0x10] & 0x20);
  }
  return {base + std::uint32_t(y / row_lines * crtc.row_pitch()), y % row_lines, pans};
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
    for (int k = 0; k < 8; ++k)
      plane_spread_[std::size_t(bits)] |= std::uint32_t((bits >> (7 - k)) & 1) << (4 * k);
  for (int bits = 0; bits < 256; ++bits)
    for (int i = 0; i < 8; ++i)
      row_masks_[std::size_t(bits)][std::size_t(i)] = (bits & (0x80 >> i)) ? ~0u : 0u;
}

std::uint8_t Scanout::phase(const VgaRegisters& r, std::uint64_t frame_number, std::uint8_t shown) {
  if (r.seq.screen_off() || !r.attr.palette_in_use() || r.attr.graphics()) return 0;
  const Crtc& crtc = r.crtc;
  const bool cursor_possible = !crtc.cursor_off() && crtc.cursor_start() <= crtc.cursor_end() &&
                               crtc.cursor_start() < crtc.cell_height();
  // The same expressions as render_text's blink_visible and cursor_phase.
  return std::uint8_t((r.attr.blink() && (shown & 1) ? ((frame_number >> 4) & 1) : 0) |
                      (cursor_possible && (shown & 2) ? ((frame_number >> 3) & 1) << 1 : 0));
}

std::uint8_t Scanout::phase_shown(const VgaRegisters& r, const DisplayMemory& mem, const VideoTiming& t) {
  if (r.seq.screen_off() || !r.attr.palette_in_use() || r.attr.graphics()) return 0;
  const Crtc& crtc = r.crtc;
  const bool blink = r.attr.blink();
  // The cells render_text fetches, row by row.
  const int fetched = t.display_dots / t.char_width + (pan_dots(r.attr, t.char_width) ? 1 : 0);
  const int shift = crtc.address_shift();
  const std::uint8_t* attrs = mem.plane(1);
  std::uint8_t shown = 0;
  std::uint32_t cells_address = ~0u;
  for (int y = 0; y < t.display_lines && shown != 3; ++y) {
    const ScanLine sl = scan_line(crtc, r.attr, y);
    if (sl.row_address == cells_address) continue;
    cells_address = sl.row_address;
    for (int c = 0; c < fetched; ++c) {
      const std::uint32_t address = (sl.row_address + std::uint32_t(c)) & 0xFFFF;
      if (blink && (attrs[(address << shift) & 0xFFFF] & 0x80)) shown |= 1;
      if (address == crtc.cursor_location()) shown |= 2;
    }
  }
  return shown;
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
  const bool blink_visible = ((frame_number >> 4) & 1) == 0;  // 16 frames on, 16 off
  const bool cursor_phase = ((frame_number >> 3) & 1) == 0;   // 8 frames on, 8 off
  const int cursor_first = crtc.cursor_start();
  const int cursor_last = std::min(crtc.cursor_end(), cell_h - 1);
  const bool cursor_shown =
      !crtc.cursor_off() && cursor_first <= crtc.cursor_end() && cursor_first < cell_h && cursor_phase;
  const bool line_graphics = r.attr.line_graphics() && width == 9;

  std::array<std::uint32_t, 16> colour{};
  for (int i = 0; i < 16; ++i)
    colour[std::size_t(i)] = r.dac.argb(r.attr.dac_index(i & r.attr.plane_enable()));

  // Panning shows part of one more character at the right: it is fetched
  // too, and each line is built in `line` and copied from the panned dot on.
  const int pan = pan_dots(r.attr, width);
  const int fetched = columns + (pan ? 1 : 0);
  std::array<Cell, 257> cells;  // horizontal display end is at most 256 characters
  std::array<std::uint32_t, 257 * 9> line{};
  std::uint32_t cells_address = ~0u;
  for (int y = 0; y < out.height; ++y) {
    const ScanLine sl = scan_line(crtc, r.attr, y);
    if (sl.row_address != cells_address) {
      cells_address = sl.row_address;
      for (int c = 0; c < fetched; ++c) {
        const std::uint32_t address = (sl.row_address + std::uint32_t(c)) & 0xFFFF;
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
    }
    const int glyph_line = sl.line_in_row / scan_repeat;
    const int shift_dots = sl.pans ? pan : 0;
    std::uint32_t* const frame_line = out.pixels.data() + std::size_t(y) * std::size_t(out.width);
    std::uint32_t* px = shift_dots ? line.data() : frame_line;
    const int count = shift_dots ? fetched : columns;
    for (int c = 0; c < count; ++c) {
      const Cell& cell = cells[std::size_t(c)];
      const bool cursor_line = cell.cursor && glyph_line >= cursor_first && glyph_line <= cursor_last;
      const std::uint8_t bits = cursor_line ? 0xFF : cell.glyph[glyph_line];
      // Built in a local block and stored in one go: the frame's pixels
      // and the mask table are both uint32_t, and the compiler would
      // otherwise have to assume each store may change the table.
      const std::uint32_t* mask = row_masks_[bits].data();
      const std::uint32_t bg = cell.bg, diff = cell.fg ^ cell.bg;
      std::uint32_t dots[8];
      for (int i = 0; i < 8; ++i) dots[i] = bg ^ (diff & mask[i]);
      std::memcpy(px, dots, sizeof dots);
      if (width == 9) px[8] = (cursor_line || (cell.ninth_repeats && (bits & 1))) ? cell.fg : bg;
      px += width;
    }
    if (shift_dots)
      std::memcpy(frame_line, line.data() + shift_dots, std::size_t(out.width) * sizeof(std::uint32_t));
  }
}

void Scanout::render_planar(const VgaRegisters& r, const DisplayMemory& mem, Frame& out) const {
  const Crtc& crtc = r.crtc;
  const int shift = crtc.address_shift();
  const int pan = pan_dots(r.attr, 8);
  // Eight dots per character clock, one more clock for the panned-in part.
  const int clocks = (out.width + 7) / 8 + 1;
  std::vector<std::uint32_t> line(std::size_t(clocks) * 8);
  const std::uint8_t enable = r.attr.plane_enable();
  std::array<std::uint32_t, 16> colour{};
  for (int i = 0; i < 16; ++i) colour[std::size_t(i)] = r.dac.argb(r.attr.dac_index(i & enable));
  // Two neighbouring dots' colour numbers (a byte of nibbles) -> their pixels.
  std::array<std::array<std::uint32_t, 2>, 256> pair{};
  for (int i = 0; i < 256; ++i)
    pair[std::size_t(i)] = {colour[std::size_t(i & 0x0F)], colour[std::size_t(i >> 4)]};
  const std::uint8_t* p0 = mem.plane(0);
  const std::uint8_t* p1 = mem.plane(1);
  const std::uint8_t* p2 = mem.plane(2);
  const std::uint8_t* p3 = mem.plane(3);
  for (int y = 0; y < out.height; ++y) {
    const ScanLine sl = scan_line(crtc, r.attr, y);
    const int shift_dots = sl.pans ? pan : 0;
    // Unpanned lines of whole characters go straight into the frame.
    std::uint32_t* const frame_line = out.pixels.data() + std::size_t(y) * std::size_t(out.width);
    const bool direct = shift_dots == 0 && out.width % 8 == 0;
    std::uint32_t* px = direct ? frame_line : line.data();
    const int count = direct ? out.width / 8 : clocks;
    for (int c = 0; c < count; ++c) {
      const std::uint32_t byte = ((sl.row_address + std::uint32_t(c)) << shift) & 0xFFFF;
      // The four planes' bits of eight dots as eight 4-bit colour numbers.
      const std::uint32_t nibbles = plane_spread_[p0[byte]] | plane_spread_[p1[byte]] << 1 |
                                    plane_spread_[p2[byte]] << 2 | plane_spread_[p3[byte]] << 3;
      std::uint32_t dots[8];
      for (int k = 0; k < 4; ++k) {
        const auto& two = pair[(nibbles >> (8 * k)) & 0xFF];
        dots[2 * k] = two[0];
        dots[2 * k + 1] = two[1];
      }
      std::memcpy(px, dots, sizeof dots);
      px += 8;
    }
    if (!direct)
      std::memcpy(frame_line, line.data() + shift_dots, std::size_t(out.width) * sizeof(std::uint32_t));
  }
}

void Scanout::render_256(const VgaRegisters& r, const DisplayMemory& mem, Frame& out) const {
  const Crtc& crtc = r.crtc;
  const int shift = crtc.address_shift();
  const int pan = pan_dots(r.attr, 8);
  // Four pixels of two dots per character clock, one more clock for panning.
  const int clocks = (out.width + 7) / 8 + 1;
  std::vector<std::uint32_t> line(std::size_t(clocks) * 8);
  // Both nibbles of a pixel pass the palette registers; with the identity
  // palette the byte is the DAC index unchanged.
  std::array<std::uint32_t, 256> colour{};
  for (int i = 0; i < 256; ++i) {
    const int lo = r.attr.regs[std::size_t(i & 0x0F)] & 0x0F;
    const int hi = r.attr.regs[std::size_t(i >> 4)] & 0x0F;
    colour[std::size_t(i)] = r.dac.argb(std::uint8_t(lo | hi << 4));
  }
  for (int y = 0; y < out.height; ++y) {
    const ScanLine sl = scan_line(crtc, r.attr, y);
    const std::uint32_t row_address = sl.row_address;
    std::uint32_t* px = line.data();
    for (int c = 0; c < clocks; ++c) {
      const std::uint32_t byte = ((row_address + std::uint32_t(c)) << shift) & 0xFFFF;
      for (int p = 0; p < 4; ++p) {
        const std::uint32_t argb = colour[mem.plane(p)[byte]];
        *px++ = argb;
        *px++ = argb;
      }
    }
    std::memcpy(out.pixels.data() + std::size_t(y) * std::size_t(out.width),
                line.data() + (sl.pans ? pan : 0), std::size_t(out.width) * sizeof(std::uint32_t));
  }
}

}  // namespace kelvo::platform
