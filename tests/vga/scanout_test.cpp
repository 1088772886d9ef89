// The picture the scan-out makes of known memory and register contents.
#include "tests/vga/vga_fixture.h"

namespace kelvo::platform::testing {
namespace {

// Sixteen colours that tell each other apart: entry n = (n*4, 63-n*4, n).
class VgaScanoutTest : public VgaTest {
 protected:
  void SetUp() override {
    for (std::uint8_t i = 0; i < 16; ++i) dac(i, std::uint8_t(i * 4), std::uint8_t(63 - i * 4), i);
  }
  void identity_palette() {
    std::uint8_t table[17];
    for (int i = 0; i < 16; ++i) table[i] = std::uint8_t(i);
    table[16] = 0;
    m.write_block(FarPtr{0x0000, 0x2000}, table);
    Regs r;
    r.ax = 0x1002, r.es = 0x2000, r.dx = 0;
    m.int86(0x10, r);
  }
  // The reader's text mode: mode 3 with identity palette, bright
  // backgrounds, map A = block 1 and map B = block 0, 80 x 30.
  void text_80x30() {
    identity_palette();
    bios(0x1003, 0x0000);
    seq(0x03, 0x04);
    switch_to_80x30();
  }
  void set_glyph(int block, std::uint8_t ch, std::uint8_t row_bits) {
    for (std::uint32_t line = 0; line < 16; ++line)
      vga.memory().poke(2, std::uint32_t(block) * 0x4000 + ch * 32u + line, row_bits);
  }
  std::uint32_t colour(int n) const { return dac_argb(std::uint8_t(n)); }
  // The 8 pixels of one line of the text cell at (column, row).
  static std::vector<std::uint32_t> cell_line(const Frame& f, int column, int row, int line, int width = 8) {
    std::vector<std::uint32_t> out;
    for (int x = 0; x < width; ++x) out.push_back(f.at(column * width + x, row * 16 + line));
    return out;
  }
  std::vector<std::uint32_t> split(int left, int right, int width = 8) const {
    std::vector<std::uint32_t> v(std::size_t(width), colour(right));
    std::fill(v.begin(), v.begin() + 4, colour(left));
    return v;
  }
};

TEST_F(VgaScanoutTest, AttributeBit3ChoosesTheFontBlock) {
  text_80x30();
  set_glyph(0, 'A', 0xF0);
  set_glyph(1, 'A', 0x0F);
  put_cell(0, 0, 'A', 0x12);   // foreground 2: block 0 (map B)
  put_cell(1, 0, 'A', 0x1A);   // foreground 10: block 1 (map A)
  put_cell(2, 29, 'A', 0x5F);  // last row of the 30
  const Frame f = frame();
  EXPECT_EQ(cell_line(f, 0, 0, 0), split(2, 1));
  EXPECT_EQ(cell_line(f, 1, 0, 15), split(1, 10));
  EXPECT_EQ(cell_line(f, 2, 29, 7), split(5, 15));
}

TEST_F(VgaScanoutTest, CharacterMapSelectZeroShowsBlock0ForEveryAttribute) {
  text_80x30();
  seq(0x03, 0x00);
  set_glyph(0, 'A', 0xF0);
  set_glyph(1, 'A', 0x0F);
  put_cell(0, 0, 'A', 0x1A);
  EXPECT_EQ(cell_line(frame(), 0, 0, 3), split(10, 1));
}

TEST_F(VgaScanoutTest, BackgroundBit7IsBrightOrBlinksByModeControlBit3) {
  text_80x30();
  set_glyph(0, 'B', 0xF0);
  put_cell(0, 0, 'B', 0xC2);
  // Bright backgrounds: colour 12 behind, steady across the blink phases.
  EXPECT_EQ(cell_line(frame(), 0, 0, 0), split(2, 12));
  m.idle_until(m.now() + kPicosPerSecond * 17 / 60);  // past 16 frames
  ASSERT_GE(vga.retrace_count() % 32, 16u);
  EXPECT_EQ(cell_line(frame(), 0, 0, 0), split(2, 12));
  // Blink: background 12 & 7 = 4; the glyph vanishes in the off phase.
  bios(0x1003, 0x0001);
  EXPECT_EQ(cell_line(frame(), 0, 0, 0), split(4, 4));
  m.idle_until(m.now() + kPicosPerSecond * 17 / 60);
  ASSERT_LT(vga.retrace_count() % 32, 16u);
  EXPECT_EQ(cell_line(frame(), 0, 0, 0), split(2, 4));
}

TEST_F(VgaScanoutTest, CursorShowsOnlyWithAValidShapeInsideTheCell) {
  struct Case {
    std::uint8_t start, end;
    bool visible;
  };
  const Case cases[] = {
      {0x0D, 0x0E, true},  {0x1D, 0x1E, false},  // the reader's shape: below the 16-line cell
      {0x0E, 0x0D, false},                       // start after end
      {0x2D, 0x0E, false},                       // cursor-off bit
      {0x10, 0x1F, false},                       // start one past the cell's last line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.start));
    text_80x30();
    put_cell(5, 3, 0x00, 0x07);
    bios(0x0200, 0x0000, 0x0000, 0x0305);
    crtc(0x0A, c.start);
    crtc(0x0B, c.end);
    ASSERT_LT(vga.retrace_count() % 16, 8u);  // the cursor's blink is in its on phase
    const Frame f = frame();
    const std::vector<std::uint32_t> blank(8, colour(0));
    const std::vector<std::uint32_t> bar(8, colour(7));
    EXPECT_EQ(cell_line(f, 5, 3, 13), c.visible ? bar : blank);
    EXPECT_EQ(cell_line(f, 5, 3, 14), c.visible ? bar : blank);
    EXPECT_EQ(cell_line(f, 5, 3, 12), blank);
    EXPECT_EQ(cell_line(f, 4, 3, 13), blank);
    m.idle_until(m.now() + kPicosPerSecond / 3);  // next case in a fresh on phase
    while (vga.retrace_count() % 16 >= 8) m.idle_until(vga.next_event());
  }
}

TEST_F(VgaScanoutTest, NineDotCellsRepeatTheEighthDotOnlyForLineGraphics) {
  // Mode 3: 9-dot cells, line graphics enabled.
  set_glyph(0, 0x41, 0x81);
  set_glyph(0, 0xC1, 0x81);
  put_cell(0, 0, 0x41, 0x07);
  put_cell(1, 0, 0xC1, 0x07);
  Frame f = frame();
  EXPECT_EQ(f.at(8, 0), colour(0));  // ordinary character: ninth dot background
  EXPECT_EQ(f.at(9 + 7, 0), f.at(9 + 8, 0));
  EXPECT_NE(f.at(9 + 8, 0), f.at(8, 0));
  attr(0x10, 0x08);  // line graphics off
  f = frame();
  EXPECT_EQ(f.at(9 + 8, 0), f.at(8, 0));
}

TEST_F(VgaScanoutTest, StartAddressScrollsTheTextPage) {
  text_80x30();
  set_glyph(0, 'R', 0xFF);
  put_cell(0, 1, 'R', 0x03);
  crtc(0x0C, 0x00);
  crtc(0x0D, 80);
  EXPECT_EQ(cell_line(frame(), 0, 0, 0), std::vector<std::uint32_t>(8, colour(3)));
}

TEST_F(VgaScanoutTest, HorizontalPanningShiftsThePictureLeft) {
  struct Case {
    bool eight_dot;
    std::uint8_t pan;
    int shift;
  };
  const Case cases[] = {
      {true, 0x00, 0},  {true, 0x03, 3},  {true, 0x08, 0},   // the 80x30 mode
      {false, 0x08, 0}, {false, 0x00, 1}, {false, 0x07, 8},  // mode 3's 9-dot cells
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.eight_dot ? "8-dot " : "9-dot ") << int(c.pan));
    bios(0x0003);
    if (c.eight_dot) text_80x30();
    const int width = c.eight_dot ? 8 : 9;
    set_glyph(0, 'L', 0x80);    // one dot at the cell's left edge
    put_cell(2, 0, 'L', 0x06);  // foreground bit 3 clear: block 0 in either mode
    attr(0x13, c.pan);
    const Frame f = frame();
    const std::uint32_t ink = dac_argb(vga.registers().attr.dac_index(6));
    int first = -1;
    for (int x = 0; x < f.width && first < 0; ++x)
      if (f.at(x, 0) == ink) first = x;
    EXPECT_EQ(first, 2 * width - c.shift);
  }
}

TEST_F(VgaScanoutTest, LineCompareSplitsTheScreenBackToAddress0) {
  text_80x30();
  set_glyph(0, 'T', 0xFF);
  set_glyph(0, 'S', 0x00);
  put_cell(0, 0, 'T', 0x02);            // row 0 of memory: shown below the split
  put_cell(0, 10, 'S', 0x50);           // row 10: shown at the top
  crtc(0x0C, 0x03), crtc(0x0D, 0x20);   // start address 800 = row 10
  crtc(0x18, 0xEF);                     // split after line 239 ...
  crtc(0x07, crtc_read(0x07) & ~0x10);  // ... (bit 8 clear; writable while protected)
  crtc(0x09, crtc_read(0x09) & ~0x40);  // (bit 9 clear)
  const Frame f = frame();
  EXPECT_EQ(f.at(0, 0), colour(5));
  EXPECT_EQ(f.at(0, 239), colour(0));  // row 24 of memory, line 15: blank
  EXPECT_EQ(f.at(0, 240), colour(2));  // memory row 0, line 0
  EXPECT_EQ(f.at(0, 255), colour(2));
  EXPECT_EQ(f.at(0, 256), colour(0));
}

TEST_F(VgaScanoutTest, Mode12hCombinesOneBitOfEachPlanePerDot) {
  bios(0x0012);
  identity_palette();
  seq(0x02, 0x01);
  m.write8(FarPtr{0, 0xA000}, 0x80);  // dot (0,0): colour 1
  seq(0x02, 0x0C);
  m.write8(FarPtr{0, 0xA000}, 0x40);  // dot (1,0): colour 12
  seq(0x02, 0x0F);
  m.write8(FarPtr{80 + 79, 0xA000}, 0x01);  // last dot of line 1: colour 15
  const Frame f = frame();
  EXPECT_EQ(f.at(0, 0), colour(1));
  EXPECT_EQ(f.at(1, 0), colour(12));
  EXPECT_EQ(f.at(2, 0), colour(0));
  EXPECT_EQ(f.at(639, 1), colour(15));
  EXPECT_EQ(f.at(639, 0), colour(0));
  // Colour plane enable 07h hides plane 3.
  attr(0x12, 0x07);
  EXPECT_EQ(frame().at(1, 0), colour(4));
}

TEST_F(VgaScanoutTest, Mode13hShowsEachByteAsATwoByTwoBlock) {
  bios(0x0013);
  dac(200, 10, 20, 30);
  m.write8(FarPtr{0, 0xA000}, 5);
  m.write8(FarPtr{320 + 3, 0xA000}, 200);
  m.write8(FarPtr{63999, 0xA000}, 7);
  const Frame f = frame();
  for (int y : {0, 1})
    for (int x : {0, 1}) EXPECT_EQ(f.at(x, y), colour(5));
  for (int y : {2, 3})
    for (int x : {6, 7}) EXPECT_EQ(f.at(x, y), dac_argb(200));
  EXPECT_EQ(f.at(5, 2), colour(0));
  EXPECT_EQ(f.at(639, 399), colour(7));
  EXPECT_EQ(dac_argb(200), 0xFF285179u);  // 10, 20, 30 widened to 8 bits
}

TEST_F(VgaScanoutTest, LoadingThePaletteOrScreenOffBlanksThePicture) {
  attr(0x11, 0x09);
  m.in8(0x3DA);
  m.out8(0x3C0, 0x00);  // palette address source off
  Frame f = frame();
  EXPECT_TRUE(std::all_of(f.pixels.begin(), f.pixels.end(), [&](std::uint32_t p) { return p == colour(9); }));
  m.in8(0x3DA);
  m.out8(0x3C0, 0x20);
  seq(0x01, seq_read(0x01) | 0x20);
  f = frame();
  EXPECT_TRUE(
      std::all_of(f.pixels.begin(), f.pixels.end(), [](std::uint32_t p) { return p == 0xFF000000u; }));
}

}  // namespace
}  // namespace kelvo::platform::testing

namespace kelvo::platform::testing {
namespace {

// The reader's whole text-mode bring-up done through ports and BIOS calls
// only: ROM font inverted into block 0 and a custom font into block 1 via
// the plane-2 window, then the 80x30 switch. Screen attribute F0h must show
// the ROM glyph in white on black, 0Fh the custom glyph in white on black.
class ReaderTextModeTest : public VgaTest {
 protected:
  void load_font(FarPtr source, int block, std::uint16_t mask) {
    const std::uint8_t gc6 = gc_read(0x06), gc5 = gc_read(0x05), seq4 = seq_read(0x04);
    gc(0x06, std::uint8_t((gc6 & 0xF1) | 0x04));
    gc(0x05, gc5 & 0xEF);
    seq(0x04, seq4 | 0x04);
    seq(0x02, 0x04);
    std::uint16_t dest = std::uint16_t(block * 0x4000);
    for (int g = 0; g < 256; ++g) {
      for (int w = 0; w < 8; ++w) {
        m.write16(FarPtr{dest, 0xA000}, m.read16(source.plus(std::uint16_t(g * 16 + w * 2))) ^ mask);
        dest = std::uint16_t(dest + 2);
      }
      dest = std::uint16_t(dest + 16);
    }
    seq(0x04, seq4);
    gc(0x05, gc5);
    gc(0x06, gc6);
    seq(0x02, 0x03);
  }
};

TEST_F(ReaderTextModeTest, TwoFontBlocksWithBrightBackgroundsIn80x30) {
  // A custom font whose every glyph is a left half block.
  std::vector<std::uint8_t> custom(4096, 0xF0);
  m.write_block(FarPtr{0, 0x2440}, custom);
  bios(0x1200, 0x0031);
  bios(0x0003);
  bios(0x1201, 0x0031);
  Regs r;
  r.ax = 0x1130, r.bx = 0x0600;
  m.int86(0x10, r);
  load_font(FarPtr{r.bp, r.es}, 0, 0xFFFF);
  load_font(FarPtr{0, 0x2440}, 1, 0x0000);
  bios(0x1003, 0x0000);
  bios(0x0200, 0, 0, 0x2000);
  seq(0x03, 0x04);
  switch_to_80x30();
  std::uint8_t identity[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
  m.write_block(FarPtr{0x100, 0x2000}, identity);
  r = Regs{};
  r.ax = 0x1002, r.es = 0x2000, r.dx = 0x100;
  m.int86(0x10, r);

  put_cell(10, 5, 0xDB, 0xF0);  // ROM full block, inverted: all background
  put_cell(11, 5, 0x00, 0xF0);  // ROM blank, inverted: all foreground
  put_cell(12, 5, 0xDB, 0x0F);  // custom glyph: left half white
  put_cell(0, 0, 0x00, 0x0F);   // where the hardware cursor would be
  const Frame f = frame();
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  const std::uint32_t white = dac_argb(15), black = dac_argb(0);
  for (int line = 0; line < 16; ++line) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(f.at(10 * 8 + x, 5 * 16 + line), white) << line << "," << x;
      EXPECT_EQ(f.at(11 * 8 + x, 5 * 16 + line), black) << line << "," << x;
      EXPECT_EQ(f.at(12 * 8 + x, 5 * 16 + line), x < 4 ? white : black) << line << "," << x;
      EXPECT_EQ(f.at(x, line), x < 4 ? white : black);  // no cursor in cell (0, 0)
    }
  }
}

}  // namespace
}  // namespace kelvo::platform::testing

namespace kelvo::platform::testing {
namespace {

// Any register contents a program can produce give a picture of the size
// the timing says, read only from display memory (run under the address
// sanitizer to see the bounds hold), and a retrace that still comes.
TEST_F(VgaTest, ArbitraryRegisterValuesGiveAConsistentPictureAndTiming) {
  std::uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return std::uint8_t(seed >> 16);
  };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    crtc(0x11, 0x00);
    for (std::uint8_t i = 0; i < 25; ++i) crtc(i, next());
    for (std::uint8_t i = 1; i < 5; ++i) seq(i, next());
    for (std::uint8_t i = 0; i < 9; ++i) gc(i, next());
    for (std::uint8_t i = 0x10; i < 0x15; ++i) attr(i, next());
    seq(0x01, seq_read(0x01) & ~0x20);  // screen on
    m.out8(0x3C2, next() | 0x01);
    const Frame f = frame();
    ASSERT_EQ(f.width, vga.width());
    ASSERT_EQ(f.height, vga.height());
    ASSERT_EQ(f.pixels.size(), std::size_t(f.width) * std::size_t(f.height));
    const std::uint64_t retraces = vga.retrace_count();
    m.poll_port(0x3DA, 0x08, 0x00);
    m.poll_port(0x3DA, 0x08, 0x08);
    EXPECT_GT(vga.retrace_count(), retraces);
  }
}

}  // namespace
}  // namespace kelvo::platform::testing
