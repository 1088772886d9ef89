// The video BIOS calls the reader and DOS make.
#include "platform/vga/mode_tables.h"
#include "platform/vga/rom_font.h"
#include "tests/vga/vga_fixture.h"

namespace kelvo::platform::testing {
namespace {

using VideoBiosTest = VgaTest;

// Reads one byte of machine RAM at a linear address; the tests use it for BIOS data area fields.
std::uint8_t bda(Machine& m, std::uint32_t a) {
  return m.memory().ram(a, 1)[0];
}

// Each case pairs a mode with the data-area values it must leave; for mode 13h, 320 × 200 one-byte
// pixels gives 64000 = FA00h page bytes.
TEST_F(VideoBiosTest, ModeSetProgramsEveryRegisterAndTheBiosDataArea) {
  struct Case {
    std::uint8_t mode, columns, rows_minus_1, char_height;
    std::uint16_t page_bytes;
  };
  const Case cases[] = {{0x12, 80, 29, 16, 0xA000}, {0x13, 40, 24, 8, 0xFA00}, {0x03, 80, 24, 16, 0x1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    // With AH 00h this is the set-mode call, and the loops below then check every register against
    // the mode's table.
    bios(c.mode);
    const ModeTable* t = find_mode_table(c.mode);
    ASSERT_NE(t, nullptr);
    // Port 3CCh reads back the miscellaneous output register.
    EXPECT_EQ(m.in8(0x3CC), t->misc);
    for (std::uint8_t i = 0; i < 5; ++i) EXPECT_EQ(seq_read(i), t->seq[i]) << "seq " << int(i);
    for (std::uint8_t i = 0; i < 25; ++i) EXPECT_EQ(crtc_read(i), t->crtc[i]) << "crtc " << int(i);
    for (std::uint8_t i = 0; i < 9; ++i) EXPECT_EQ(gc_read(i), t->gc[i]) << "gc " << int(i);
    for (std::uint8_t i = 0; i < 21; ++i)
      EXPECT_EQ(vga.registers().attr.regs[i], t->attr[i]) << "attr " << int(i);
    EXPECT_TRUE(vga.registers().attr.palette_in_use());
    EXPECT_EQ(bda(m, bda::kVideoMode), c.mode);
    EXPECT_EQ(bda(m, bda::kVideoColumns), c.columns);
    EXPECT_EQ(bda(m, bda::kVideoRows), c.rows_minus_1);
    EXPECT_EQ(bda(m, bda::kCharHeight), c.char_height);
    // The page size is a little-endian word: the low byte plus the high byte shifted up by 8.
    EXPECT_EQ(bda(m, bda::kVideoPageSize) | bda(m, bda::kVideoPageSize + 1) << 8, c.page_bytes);
    // Function 0Fh reads back the current mode in AL, the columns in AH and the active page in BH.
    const Regs r = bios(0x0F00);
    EXPECT_EQ(r.al(), c.mode);
    EXPECT_EQ(r.ah(), c.columns);
    EXPECT_EQ(r.bh(), 0);
  }
}

// The map select is set nonzero and plane 2 is filled with 5Ah first; mode 83h is mode 3 with bit
// 7 set, which keeps memory from being cleared, so any byte the font load skips still reads 5Ah.
TEST_F(VideoBiosTest, TextModeSetLoadsTheRomFontIntoBlock0AndResetsTheMapSelect) {
  seq(0x03, 0x04);
  for (std::uint32_t i = 0; i < 0x2000; ++i) vga.memory().poke(2, i, 0x5A);
  bios(0x0083);
  EXPECT_EQ(seq_read(0x03), 0x00);
  const auto font = rom_font_8x16();
  // Glyph g sits at plane 2 offset g*32 and uses 16 of those bytes; for 'A', 41h*32 gives 820h.
  for (std::uint32_t g : {0x00u, 0x41u, 0xDBu, 0xFFu})
    for (std::uint32_t l = 0; l < 16; ++l) EXPECT_EQ(vga.peek_plane(2, g * 32 + l), font[g * 16 + l]) << g;
  EXPECT_EQ(vga.peek_plane(2, 0x41 * 32 + 16), 0x5A);  // the slot's unshown half is left alone
}

TEST_F(VideoBiosTest, DefaultPaletteLoadingCanBeSwitchedOff) {
  dac(1, 5, 6, 7);
  attr(0x01, 0x21);
  // AX 1201h with BL 31h switches off default palette loading, and AL 12h confirms the call; the
  // later mode set must keep DAC entry 1 and attribute register 1 as they were set.
  EXPECT_EQ(bios(0x1201, 0x0031).al(), 0x12);
  bios(0x0012);
  EXPECT_EQ(vga.registers().dac.colours[1], (std::array<std::uint8_t, 3>{5, 6, 7}));
  EXPECT_EQ(vga.registers().attr.regs[1], 0x21);
  EXPECT_EQ(vga.registers().attr.regs[0x10], 0x01);  // the mode's own registers are still set
  // Switching the default loading back on lets the mode 3 set overwrite both with the default
  // values.
  EXPECT_EQ(bios(0x1200, 0x0031).al(), 0x12);
  bios(0x0003);
  EXPECT_EQ(vga.registers().dac.colours[1], (std::array<std::uint8_t, 3>{0, 0, 42}));
  EXPECT_EQ(vga.registers().attr.regs[1], 0x01);
  EXPECT_EQ(vga.registers().dac.colours[0x3F], (std::array<std::uint8_t, 3>{63, 63, 63}));
}

// Mode 7 has no table, so the earlier mode 12h stays in the data area and the width stays at 640.
TEST_F(VideoBiosTest, UnknownModeChangesNothing) {
  bios(0x0012);
  bios(0x0007);
  EXPECT_EQ(bda(m, bda::kVideoMode), 0x12);
  EXPECT_EQ(vga.width(), 640);
}

TEST_F(VideoBiosTest, PaletteAndDacBlocksLoadFromMemory) {
  // Function 1002h loads 17 bytes: the 16 palette registers and then the overscan register.
  const std::uint8_t attrs[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x3F};
  m.write_block(FarPtr{0x0100, 0x2000}, attrs);
  Regs r;
  r.ax = 0x1002, r.es = 0x2000, r.dx = 0x0100;
  m.int86(0x10, r);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(vga.registers().attr.regs[std::size_t(i)], i);
  EXPECT_EQ(vga.registers().attr.overscan(), 0x3F);

  std::uint8_t colours[6] = {1, 2, 3, 0x3F, 0x40, 0x41};
  m.write_block(FarPtr{0x0200, 0x2000}, colours);
  r = Regs{};
  // Function 1012h loads CX colours from BX on: starting at FFh with a count of 2, the second
  // colour wraps to entry 0.
  r.ax = 0x1012, r.bx = 0x00FF, r.cx = 2, r.es = 0x2000, r.dx = 0x0200;
  m.int86(0x10, r);
  EXPECT_EQ(vga.registers().dac.colours[0xFF], (std::array<std::uint8_t, 3>{1, 2, 3}));
  // The components 40h and 41h are stored as 00h and 01h, so only their low six bits are kept.
  EXPECT_EQ(vga.registers().dac.colours[0x00], (std::array<std::uint8_t, 3>{0x3F, 0x00, 0x01}));

  r = Regs{};
  // Function 1017h reads the same two entries back into ES:0300h, which shows the wrap and the
  // masking.
  r.ax = 0x1017, r.bx = 0x00FF, r.cx = 2, r.es = 0x2000, r.dx = 0x0300;
  m.int86(0x10, r);
  std::uint8_t back[6];
  m.read_block(FarPtr{0x0300, 0x2000}, back);
  EXPECT_EQ(std::vector<std::uint8_t>(back, back + 6),
            (std::vector<std::uint8_t>{1, 2, 3, 0x3F, 0x00, 0x01}));
}

// Function 1003h sets blink when BL is 1 and clears it when BL is 0.
TEST_F(VideoBiosTest, BlinkControlTogglesModeControlBit3) {
  bios(0x1003, 0x0000);
  EXPECT_FALSE(vga.registers().attr.blink());
  bios(0x1003, 0x0001);
  EXPECT_TRUE(vga.registers().attr.blink());
}

TEST_F(VideoBiosTest, RomFontAddressIsARealFarPointerToTheFont) {
  const Regs r = [&] {
    Regs q;
    // Function 1130h with BH 06h asks for the 8x16 font; it returns bytes per glyph in CX, rows
    // minus one in DL (24 for 25 rows), and the address in ES:BP.
    q.ax = 0x1130, q.bx = 0x0600;
    m.int86(0x10, q);
    return q;
  }();
  EXPECT_EQ(r.cx, 16);
  EXPECT_EQ(r.dl(), 24);
  const FarPtr font{r.bp, r.es};
  EXPECT_EQ(font, vga.rom_font());
  std::vector<std::uint8_t> bytes(kRomFontBytes);
  m.read_block(font, bytes);
  const auto rom = rom_font_8x16();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), rom.begin()));
  // It lies clear of the BIOS's native entry points at F000h:F000h upwards.
  EXPECT_LE(font.linear() + kRomFontBytes, 0xFF000u);
}

TEST_F(VideoBiosTest, DisplayCombinationSaysVgaColour) {
  const Regs r = bios(0x1A00);
  EXPECT_EQ(r.al(), 0x1A);
  EXPECT_EQ(r.bl(), 0x08);
}

TEST_F(VideoBiosTest, CursorPositionIsKeptPerPageAndMovesTheHardwareCursor) {
  // DX 0C22h means DH 12 and DL 34, so the CRTC cursor location (registers 0Eh and 0Fh) becomes
  // 12*80+34 = 994.
  bios(0x0200, 0x0000, 0, 0x0C22);  // row 12, column 34
  const Regs r = bios(0x0300, 0x0000);
  EXPECT_EQ(r.dh(), 12);
  EXPECT_EQ(r.dl(), 34);
  EXPECT_EQ(crtc_read(0x0E) << 8 | crtc_read(0x0F), 12 * 80 + 34);
  // Row 32 (below the screen) still goes to the data area and the CRTC.
  bios(0x0200, 0x0000, 0, 0x2000);
  EXPECT_EQ(bios(0x0300).dh(), 32);
  EXPECT_EQ(crtc_read(0x0E) << 8 | crtc_read(0x0F), 32 * 80);
  // Another page: the data area only.
  bios(0x0200, 0x0100, 0, 0x0101);
  EXPECT_EQ(crtc_read(0x0E) << 8 | crtc_read(0x0F), 32 * 80);
  EXPECT_EQ(bios(0x0300, 0x0100).dl(), 1);
}

// print sends each byte through teletype function 0Eh; row_text takes the character byte of each
// cell at even offsets and drops trailing spaces; cursor reads page 0 through function 03h.
class TeletypeTest : public VgaTest {
 protected:
  void print(std::string_view text) {
    for (char c : text) bios(std::uint16_t(0x0E00 | std::uint8_t(c)));
  }
  std::string row_text(int row) {
    const auto page = vga.text_page();
    std::string s;
    for (int c = 0; c < 80; ++c) s += char(page[std::size_t((row * 80 + c) * 2)]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::pair<int, int> cursor() {
    const Regs r = bios(0x0300);
    return {r.dh(), r.dl()};
  }
};

TEST_F(TeletypeTest, ControlCharactersMoveTheCursor) {
  print("C:\\>kelvo17");
  EXPECT_EQ(row_text(0), "C:\\>kelvo17");
  EXPECT_EQ(cursor(), std::make_pair(0, 11));
  print("\x07");  // the bell writes nothing
  EXPECT_EQ(cursor(), std::make_pair(0, 11));
  // Two backspaces move the cursor from column 11 to 9, so XY replaces "17".
  print("\b\bXY");
  EXPECT_EQ(row_text(0), "C:\\>kelvoXY");
  print("\r\nnext");
  EXPECT_EQ(row_text(1), "next");
  EXPECT_EQ(cursor(), std::make_pair(1, 4));
  print("\r\b");  // backspace stops at column 0
  EXPECT_EQ(cursor(), std::make_pair(1, 0));
  // Offset 1 is the attribute of row 1, column 0's row-0 neighbour, the cell at row 0, column 0;
  // it stays 07h.
  EXPECT_EQ(vga.text_page()[1], 0x07);  // teletype keeps the cell's attribute
}

TEST_F(TeletypeTest, LongLinesWrapAndTheLastLineScrollsWithAttribute07) {
  // put_cell takes the column first, so 'z' goes to row 24, column 0 and 'k' goes to row 1, column
  // 0.
  put_cell(0, 24, 'z', 0x4E);
  put_cell(0, 1, 'k', 0x1F);
  // Eighty 'a' characters fill row 0, so 'b' wraps onto row 1, column 0 and takes over the 1Fh
  // cell that held 'k'.
  print(std::string(80, 'a') + "b");  // 'b' lands on row 1, keeping its attribute
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
  bios(0x0200, 0, 0, 0x1800);  // row 24
  // The line feed at row 24 scrolls the page up one row without a carriage return, so the cursor
  // ends at (24, 4) and "last", which covered 'z', moves to row 23.
  print("last\n");
  EXPECT_EQ(cursor(), std::make_pair(24, 4));
  EXPECT_EQ(row_text(23), "last");
  EXPECT_EQ(row_text(0), "b");  // row 1 moved up, with its attribute
  EXPECT_EQ(vga.text_page()[1], 0x1F);
  EXPECT_EQ(row_text(24), "");
  // Offset 24*160+1 is the attribute of the new bottom row's first cell, which the scroll fills
  // with 07h.
  EXPECT_EQ(vga.text_page()[24 * 160 + 1], 0x07);
}

}  // namespace
}  // namespace kelvo::platform::testing
