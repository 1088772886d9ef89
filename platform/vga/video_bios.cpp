/*
 * Serves int 10h on top of the Vga it belongs to, reading and writing the BIOS data area and,
 * through Vga::mutable_registers() and Vga::memory(), the registers and planes without check
 * points, each such call moving the picture stamp on. power_on() copies the ROM font into memory,
 * installs the handler and sets mode 3; set_mode() programs a ModeTable, optionally reloads the
 * palette, clears memory and records the mode in the data area. The text services take cursor
 * positions, page start, columns and rows from the data area and poke planes 0 and 1 directly, so
 * the data area must be written before them.
 */
#include "platform/vga/video_bios.h"

#include <algorithm>
#include <vector>

#include "platform/vga/mode_tables.h"
#include "platform/vga/rom_font.h"
#include "platform/vga/vga.h"

namespace kelvo::platform {

namespace {
// Set by AH=12h BL=31h AL=1; while set, a mode set leaves the sixteen palette registers, the
// overscan register and the DAC as they were.
constexpr std::uint8_t kPaletteLoadingOff = 0x08;  // BDA 0489h bit 3
// Recorded by a mode set with AL bit 7 set, and OR'd back into AL by AH=0Fh.
constexpr std::uint8_t kMemoryKept = 0x80;         // BDA 0487h bit 7
}  // namespace

VideoBios::VideoBios(Machine& machine, Vga& vga) : m_(machine), vga_(vga) {}

// The flags must hold 11h before set_mode(), which reads bit 3 of them: it is clear, so mode 3
// loads its palette.
void VideoBios::power_on() {
  const auto font = rom_font_8x16();
  auto rom = m_.memory().ram(kRomFontAddress.linear(), std::uint32_t(font.size()));
  std::copy(font.begin(), font.end(), rom.begin());
  m_.set_vector(
      0x10, m_.install_native(layout::kBiosSegment, "int 10h video BIOS", [this](Regs& r) { handle(r); }));
  m_.set_vector(0x43, kRomFontAddress);  // the graphics modes' character set
  set_bda8(bda::kVgaFlags, 0x11);        // VGA active, default palette loading on
  set_mode(0x03);
}

// --- BIOS data area (plain RAM: no check points) ----------------------------

std::uint8_t VideoBios::bda8(std::uint32_t a) const {
  // Words are little-endian: bytes 50h 00h read as 0050h, i.e. 80.
  return m_.memory().ram(a, 1)[0];
}
std::uint16_t VideoBios::bda16(std::uint32_t a) const {
  const auto b = m_.memory().ram(a, 2);
  return std::uint16_t(b[0] | b[1] << 8);
}
void VideoBios::set_bda8(std::uint32_t a, std::uint8_t v) {
  m_.memory().ram(a, 1)[0] = v;
}
void VideoBios::set_bda16(std::uint32_t a, std::uint16_t v) {
  auto b = m_.memory().ram(a, 2);
  b[0] = std::uint8_t(v);
  b[1] = std::uint8_t(v >> 8);
}

bool VideoBios::text_mode() const {
  // Modes 0-3 and 7 count as text; mode 13h does not, so write_cell() and scroll() do nothing
  // there.
  return bda8(bda::kVideoMode) <= 0x03 || bda8(bda::kVideoMode) == 0x07;
}

// --- mode set ----------------------------------------------------------------

void VideoBios::set_mode(std::uint8_t al) {
  // Bit 7 keeps display memory: AL=83h sets mode 3 without clearing the planes.
  const std::uint8_t mode = al & 0x7F;
  const bool keep_memory = al & 0x80;
  const ModeTable* t = find_mode_table(mode);
  if (!t) return;  // a mode this adapter's BIOS does not offer: nothing changes
  // Read before programming, so the flag in force at the call decides.
  const bool load_palette = !(bda8(bda::kVgaFlags) & kPaletteLoadingOff);

  // Attribute registers from 10h on are set even with palette loading off; only 00h-0Fh and 11h
  // wait for the flag.
  program_registers(*t);
  VgaRegisters& r = vga_.mutable_registers();
  if (load_palette) {
    for (int i = 0; i < 16; ++i) r.attr.regs[std::size_t(i)] = t->attr[std::size_t(i)];
    r.attr.regs[0x11] = t->attr[0x11];
    r.dac.colours = t->dac_256 ? vga_dac_table() : ega_dac_table();
    r.dac.mask = 0xFF;
  }

  // Taken even when keep_memory skips the clear, so the stamp still moves on.
  DisplayMemory& mem = vga_.memory();
  if (!keep_memory) {
    if (t->text) {
      // 16K cells of a space on light grey, as the host sees B800h:0000h.
      for (std::uint32_t a = 0; a < 0x8000; a += 2) {
        // Even offsets of planes 0 and 1, the layout text_page() reads back: cell n is character
        // at plane 0 offset 2n, attribute at plane 1 offset 2n.
        mem.poke(0, a, 0x20);
        mem.poke(1, a, 0x07);
      }
    } else {
      for (int p = 0; p < 4; ++p) mem.clear_plane(p, 0);
    }
  }
  // Plane 2 is reloaded even when memory is kept, so block 0 always holds the ROM font after a
  // text mode set.
  if (t->text) load_rom_font_block0();

  set_bda8(bda::kVideoMode, mode);
  set_bda16(bda::kVideoColumns, t->columns);
  set_bda16(bda::kVideoPageSize, t->page_bytes);
  set_bda16(bda::kVideoPageStart, 0);
  // Eight pages, a column byte then a row byte each.
  for (std::uint32_t i = 0; i < 16; ++i) set_bda8(bda::kCursorPos + i, 0);
  set_bda16(bda::kCursorShape, t->text ? 0x0607 : 0x0000);
  set_bda8(bda::kActivePage, 0);
  set_bda16(bda::kCrtcBase, 0x3D4);
  // Rows less one, the value AX=1130h returns in DL.
  set_bda8(bda::kVideoRows, std::uint8_t(t->rows - 1));
  set_bda16(bda::kCharHeight, t->char_height);
  set_bda8(bda::kVideoModeOptions, std::uint8_t(0x60 | (keep_memory ? kMemoryKept : 0)));
}

// Copies the whole sequencer, CRT controller and graphics controller arrays, and attribute
// registers 10h upward except 11h, which belongs with the palette.
void VideoBios::program_registers(const ModeTable& t) {
  VgaRegisters& r = vga_.mutable_registers();
  r.misc.value = t.misc;
  r.seq.regs = t.seq;
  r.crtc.regs = t.crtc;
  r.gc.regs = t.gc;
  for (int i = 0x10; i < AttributeController::kCount; ++i)
    if (i != 0x11) r.attr.regs[std::size_t(i)] = t.attr[std::size_t(i)];
  r.attr.index = 0x20;  // palette address source on: the display runs
  // The next 3C0h write is then taken as an index.
  r.attr.reset_flip_flop();
  // These writes bypass port_out(), which would have called retime() itself; without this the beam
  // keeps the old timing.
  vga_.retime();
}

// Glyphs are 16 bytes apart in the ROM font but 32 bytes apart in plane 2: row 3 of glyph 41h goes
// from font[413h] to plane offset 823h.
void VideoBios::load_rom_font_block0() {
  const auto font = rom_font_8x16();
  DisplayMemory& mem = vga_.memory();
  for (std::uint32_t g = 0; g < 256; ++g)
    for (std::uint32_t line = 0; line < 16; ++line) mem.poke(2, g * 32 + line, font[g * 16 + line]);
}

// --- text output ---------------------------------------------------------------

void VideoBios::set_cursor(int page, int column, int row) {
  // Only eight cursor slots exist; page 9 lands on page 1.
  page &= 7;
  set_bda8(bda::kCursorPos + std::uint32_t(page) * 2, std::uint8_t(column));
  set_bda8(bda::kCursorPos + std::uint32_t(page) * 2 + 1, std::uint8_t(row));
  // Other pages only remember the position; the hardware cursor follows the active page.
  if (page != bda8(bda::kActivePage)) return;
  // In cells, not bytes: page start 0, row 2, column 5, 80 columns gives 165 = 00A5h, so 0Eh gets
  // 00h and 0Fh gets A5h.
  const std::uint16_t location = std::uint16_t(bda16(bda::kVideoPageStart) / 2 + row * columns() + column);
  VgaRegisters& r = vga_.mutable_registers();
  r.crtc.regs[0x0E] = std::uint8_t(location >> 8);
  r.crtc.regs[0x0F] = std::uint8_t(location);
}

void VideoBios::write_cell(int column, int row, std::uint8_t ch, std::optional<std::uint8_t> attribute) {
  if (!text_mode()) return;  // this BIOS draws no characters in graphics modes
  // The byte address wraps within 64 KB and is forced even to hit a cell's character slot.
  const std::uint32_t a =
      (bda16(bda::kVideoPageStart) + std::uint32_t(row * columns() + column) * 2) & 0xFFFE;
  vga_.memory().poke(0, a, ch);
  // No attribute leaves the cell's old one, as teletype and AH=0Ah need.
  if (attribute) vga_.memory().poke(1, a, *attribute);
}

void VideoBios::scroll(int lines, bool up, int top, int left, int bottom, int right, std::uint8_t attribute) {
  if (!text_mode()) return;
  // Only bottom and right are clipped; top and left are used as given.
  bottom = std::min(bottom, rows() - 1);
  right = std::min(right, columns() - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;  // 0: clear the window
  DisplayMemory& mem = vga_.memory();
  const std::uint32_t base = bda16(bda::kVideoPageStart);
  const auto addr = [&](int col, int row) {
    return (base + std::uint32_t(row * columns() + col) * 2) & 0xFFFE;
  };
  // Scrolling up walks rows top to bottom and down walks them bottom to top, so each source row is
  // read before it is overwritten.
  for (int i = 0; i < height; ++i) {
    const int row = up ? top + i : bottom - i;
    const int from = up ? row + lines : row - lines;
    for (int col = left; col <= right; ++col) {
      // A source row outside the window gives a space in the caller's attribute: scrolling rows
      // 0-24 up by one fills row 24 with blanks.
      const bool inside = up ? from <= bottom : from >= top;
      mem.poke(0, addr(col, row), inside ? mem.peek(0, addr(col, from)) : 0x20);
      mem.poke(1, addr(col, row), inside ? mem.peek(1, addr(col, from)) : attribute);
    }
  }
}

void VideoBios::teletype(std::uint8_t ch) {
  const int page = bda8(bda::kActivePage) & 7;
  int column = bda8(bda::kCursorPos + std::uint32_t(page) * 2);
  int row = bda8(bda::kCursorPos + std::uint32_t(page) * 2 + 1);
  switch (ch) {
    case 0x07:
      return;  // the bell: no speaker on this machine
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x0A:
      ++row;
      break;
    case 0x0D:
      column = 0;
      break;
    default:
      write_cell(column, row, ch, std::nullopt);
      if (++column >= columns()) {
        column = 0;
        ++row;
      }
  }
  // Past the last row, the whole screen scrolls up one line in attribute 07h and the cursor stays
  // on the bottom row.
  if (row >= rows()) {
    scroll(1, true, 0, 0, rows() - 1, columns() - 1, 0x07);
    row = rows() - 1;
  }
  set_cursor(page, column, row);
}

// --- palette -------------------------------------------------------------------

void VideoBios::palette_service(Regs& r) {
  // Taken for every subfunction, reads included, so even AL=07h moves the stamp on.
  VgaRegisters& v = vga_.mutable_registers();
  switch (r.al()) {
    case 0x00:
      v.attr.regs[r.bl() & 0x0F] = r.bh();
      break;
    case 0x01:
      v.attr.regs[0x11] = r.bh();
      break;
    case 0x02: {
      // Sixteen palette registers followed by the overscan register, at ES:DX.
      std::uint8_t table[17];
      m_.read_block(FarPtr{r.dx, r.es}, table);
      for (int i = 0; i < 16; ++i) v.attr.regs[std::size_t(i)] = table[i];
      v.attr.regs[0x11] = table[16];
      break;
    }
    case 0x03:
      // Any BL other than 0 or 1 leaves attribute mode bit 3 unchanged.
      if (r.bl() == 0) v.attr.regs[0x10] &= std::uint8_t(~0x08);
      if (r.bl() == 1) v.attr.regs[0x10] |= 0x08;
      break;
    case 0x07:
      r.set_bh(v.attr.regs[r.bl() & 0x0F]);
      break;
    case 0x08:
      r.set_bh(v.attr.regs[0x11]);
      break;
    case 0x09: {
      std::uint8_t table[17];
      for (int i = 0; i < 16; ++i) table[i] = v.attr.regs[std::size_t(i)];
      table[16] = v.attr.regs[0x11];
      m_.write_block(FarPtr{r.dx, r.es}, table);
      break;
    }
    case 0x10:
      // BL selects the DAC entry; DH, CH and CL are written as red, green and blue.
      v.dac.set_write_index(std::uint8_t(r.bx));
      v.dac.write_data(r.dh());
      v.dac.write_data(r.ch());
      v.dac.write_data(r.cl());
      break;
    case 0x12: {
      // CX entries of three bytes each; CX=0 reads and writes nothing.
      std::vector<std::uint8_t> table(std::size_t(r.cx) * 3);
      m_.read_block(FarPtr{r.dx, r.es}, table);
      v.dac.set_write_index(std::uint8_t(r.bx));  // the index wraps past entry 255, as the hardware's does
      for (std::uint8_t c : table) v.dac.write_data(c);
      break;
    }
    case 0x15:
      v.dac.set_read_index(std::uint8_t(r.bx));
      r.set_dh(v.dac.read_data());
      r.set_ch(v.dac.read_data());
      r.set_cl(v.dac.read_data());
      break;
    case 0x17: {
      std::vector<std::uint8_t> table(std::size_t(r.cx) * 3);
      v.dac.set_read_index(std::uint8_t(r.bx));
      for (auto& c : table) c = v.dac.read_data();
      m_.write_block(FarPtr{r.dx, r.es}, table);
      break;
    }
    default:
      break;
  }
  // The BIOS leaves the attribute controller with the display running.
  v.attr.index = 0x20;
  v.attr.reset_flip_flop();
}

// --- int 10h -------------------------------------------------------------------

void VideoBios::handle(Regs& r) {
  switch (r.ah()) {
    case 0x00:
      set_mode(r.al());
      break;
    case 0x01: {
      // The data area keeps CX as given, while the CRT controller gets CH masked to six bits and
      // CL to five.
      set_bda16(bda::kCursorShape, r.cx);
      VgaRegisters& v = vga_.mutable_registers();
      v.crtc.regs[0x0A] = r.ch() & 0x3F;
      v.crtc.regs[0x0B] = r.cl() & 0x1F;
      break;
    }
    case 0x02:
      set_cursor(r.bh(), r.dl(), r.dh());
      break;
    case 0x03: {
      // Any page BH names, masked to 0-7, not only the active one.
      const std::uint32_t at = bda::kCursorPos + std::uint32_t(r.bh() & 7) * 2;
      r.set_dl(bda8(at));
      r.set_dh(bda8(at + 1));
      r.cx = bda16(bda::kCursorShape);
      break;
    }
    case 0x06:
    case 0x07:
      // AH=06h scrolls up and 07h down; CH,CL is the top-left corner, DH,DL the bottom-right, BH
      // the fill attribute.
      scroll(r.al(), r.ah() == 0x06, r.ch(), r.cl(), r.dh(), r.dl(), r.bh());
      break;
    case 0x08: {
      const int page = bda8(bda::kActivePage) & 7;
      const int col = bda8(bda::kCursorPos + std::uint32_t(page) * 2);
      const int row = bda8(bda::kCursorPos + std::uint32_t(page) * 2 + 1);
      const std::uint32_t a =
          (bda16(bda::kVideoPageStart) + std::uint32_t(row * columns() + col) * 2) & 0xFFFE;
      r.set_al(vga_.memory().peek(0, a));
      r.set_ah(vga_.memory().peek(1, a));
      break;
    }
    case 0x09:
    case 0x0A: {
      const int page = bda8(bda::kActivePage) & 7;
      const int col = bda8(bda::kCursorPos + std::uint32_t(page) * 2);
      const int row = bda8(bda::kCursorPos + std::uint32_t(page) * 2 + 1);
      // CX repetitions from the cursor on, without moving it, clipped to the page.
      const int last = std::min(row * columns() + col + int(r.cx), rows() * columns());
      for (int cell = row * columns() + col; cell < last; ++cell)
        write_cell(cell % columns(), cell / columns(), r.al(),
                   r.ah() == 0x09 ? std::optional<std::uint8_t>(r.bl()) : std::nullopt);
      break;
    }
    case 0x0E:
      teletype(r.al());
      break;
    case 0x0F:
      r.set_al(std::uint8_t(bda8(bda::kVideoMode) | (bda8(bda::kVideoModeOptions) & kMemoryKept)));
      r.set_ah(std::uint8_t(columns()));
      r.set_bh(bda8(bda::kActivePage));
      break;
    case 0x10:
      palette_service(r);
      break;
    case 0x11:
      // Only AX=1130h with BH=06h is answered: ES:BP points at the ROM font, CX is 16 bytes per
      // glyph.
      if (r.al() == 0x30 && r.bh() == 0x06) {
        r.es = kRomFontAddress.seg;
        r.bp = kRomFontAddress.off;
        r.cx = 16;
        r.set_dl(std::uint8_t(rows() - 1));
      }
      break;
    case 0x12:
      // AL=0 turns default palette loading on, AL=1 off; AL=12h reports the call as supported.
      if (r.bl() == 0x31 && r.al() <= 1) {
        const std::uint8_t flags = bda8(bda::kVgaFlags);
        set_bda8(bda::kVgaFlags, r.al() ? std::uint8_t(flags | kPaletteLoadingOff)
                                        : std::uint8_t(flags & ~kPaletteLoadingOff));
        r.set_al(0x12);
      } else if (r.bl() == 0x10) {
        r.set_bh(0x00);  // colour
        r.set_bl(0x03);  // 256 KB
        r.cx = 0x0009;
      }
      break;
    case 0x1A:
      if (r.al() == 0x00) {
        r.set_al(0x1A);
        r.bx = 0x0008;  // VGA with analogue colour monitor, no second display
      }
      break;
    default:
      break;
  }
}

}  // namespace kelvo::platform
