// The 80x30 mode, the two fonts and the frame, checked on the emulated VGA.
#include <gtest/gtest.h>

#include <vector>

#include "data/custom_font.h"
#include "data/frame_screen.h"
#include "program/attributes.h"
#include "platform/vga/frame.h"
#include "tests/display/display_fixture.h"

namespace kelvo {
namespace {

using platform::FarPtr;

// Helpers write cells straight into the text screen segment, render the emulated VGA into a Frame,
// and turn a palette index into the ARGB value the DAC now holds, so expected pixels follow
// whatever palette the test loaded.
struct TextMode : test::DisplayFixture, ::testing::Test {
  // Each cell is two bytes, character then attribute, at (row * 80 + col) * 2; for example row 3,
  // column 4 gives byte 488 for the character and 489 for the attribute.
  void put_cell(int row, int col, std::uint8_t ch, std::uint8_t screen_attr) {
    const FarPtr at{std::uint16_t((row * 80 + col) * 2), kTextScreenSegment};
    m.write8(at, ch);
    m.write8(at.plus(1), screen_attr);
  }
  platform::Frame render() {
    platform::Frame f;
    pc.vga.render(f);
    return f;
  }
  std::uint32_t colour(int n) const { return pc.vga.registers().dac.argb(std::uint8_t(n)); }
};

TEST_F(TextMode, SwitchGives640x480At5994HzWith80x30EightDotCells) {
  // The order matters: mode 3 first, then the fonts, a black DAC and only then the switch; the
  // 2000 cells written in mode 3 (letters a-z, attributes cycling 00h-FFh) must survive it byte
  // for byte.
  bios_mode3();
  // Text written in mode 3 stays where it is through the switch.
  for (int i = 0; i < 80 * 25; ++i) put_cell(i / 80, i % 80, std::uint8_t('a' + i % 26), std::uint8_t(i));
  const auto before = pc.vga.text_page();
  display.set_palette16(kBlackPalette);
  load_fonts();
  display.blank_dac();
  display.set_text_mode_80x30();

  EXPECT_EQ(pc.vga.width(), 640);
  EXPECT_EQ(pc.vga.height(), 480);
  // 25 175 000 dots / (800 dots x 525 lines) = 59.94 Hz, so a tight tolerance still passes.
  EXPECT_NEAR(pc.vga.refresh_hz(), 59.94, 0.005);
  const auto& t = pc.vga.timing();
  EXPECT_EQ(t.char_width, 8);
  EXPECT_EQ(t.dot_clock_hz, 25'175'000u);
  EXPECT_EQ(t.line_dots, 800);
  EXPECT_EQ(t.total_lines, 525);
  const auto& regs = pc.vga.registers();
  // CRTC 09h keeps the cell height minus one in its low five bits, so 0Fh there means 16 scan
  // lines.
  EXPECT_EQ((regs.crtc.regs[0x09] & 0x1F) + 1, 16) << "16-line cells: 480 / 16 = 30 rows";
  // 640 displayed dots / 8-dot cells = 80 columns.
  EXPECT_EQ(t.display_dots / t.char_width, 80);
  EXPECT_EQ(regs.misc.value, 0xE3) << "from mode 3's 67h";
  EXPECT_EQ(regs.seq.regs[0x03], 0x04) << "map A = block 1, map B = block 0";
  EXPECT_FALSE(regs.attr.blink());
  EXPECT_EQ(regs.attr.regs[0x13], 0x00) << "pixel panning 0 for 8-dot cells";
  EXPECT_TRUE(regs.crtc.protected_()) << "11h's protect bit is back on after the table";
  EXPECT_EQ(pc.vga.text_page(), before);
}

TEST_F(TextMode, FontPlaneHoldsInvertedRomFontAndCustomFontWithUnshownHalvesUntouched) {
  bios_mode3();
  const auto& regs = pc.vga.registers();
  const std::uint8_t gc_misc = regs.gc.regs[0x06], gc_mode = regs.gc.regs[0x05], seq_mem = regs.seq.regs[0x04];
  // Mark all of plane 2's first two blocks, so a write to the unshown half shows.
  display.font_plane_open();
  m.fill(FarPtr{0, 0xA000}, 0x8000, 0x5A);
  display.font_plane_close();

  load_fonts();

  std::vector<std::uint8_t> rom(4096);
  m.read_block(display.rom_font(), rom);
  const auto custom = data::custom_font();
  // Glyph g, line j sits at g * 32 + j in block 0 and at 4000h + g * 32 + j in block 1, while the
  // ROM font and the custom font pack 16 bytes per glyph.
  for (std::uint32_t g = 0; g < 256; ++g) {
    for (std::uint32_t j = 0; j < 32; ++j) {
      const std::uint8_t block0 = pc.vga.peek_plane(2, g * 32 + j);
      const std::uint8_t block1 = pc.vga.peek_plane(2, 0x4000 + g * 32 + j);
      if (j < 16) {
        // Block 0 holds the ROM glyph bit-inverted, which is why foreground 0-7 later draws the
        // shape in the background colour.
        ASSERT_EQ(block0, std::uint8_t(~rom[g * 16 + j])) << "glyph " << g << " line " << j;
        ASSERT_EQ(block1, custom[g * 16 + j]) << "glyph " << g << " line " << j;
      } else {
        ASSERT_EQ(block0, 0x5A) << "glyph " << g << " line " << j;
        ASSERT_EQ(block1, 0x5A) << "glyph " << g << " line " << j;
      }
    }
  }
  // font_plane_close put text mode's addressing back.
  EXPECT_EQ(regs.gc.regs[0x06], gc_misc);
  EXPECT_EQ(regs.gc.regs[0x05], gc_mode);
  EXPECT_EQ(regs.seq.regs[0x04], seq_mem);
  // Map mask 03h enables only planes 0 and 1, the character and attribute planes, so put_cell
  // below must land in the text page.
  EXPECT_EQ(regs.seq.regs[0x02], 0x03);
  put_cell(3, 4, 'Q', 0x1E);
  EXPECT_EQ(pc.vga.text_page()[(3 * 80 + 4) * 2], 'Q');
  EXPECT_EQ(pc.vga.text_page()[(3 * 80 + 4) * 2 + 1], 0x1E);
}

// What a cell shows, pixel by pixel: foreground 0-7 draws the ROM glyph's
// shape in the background colour (block 0 is inverted), 8-15 the custom
// glyph in the foreground colour; backgrounds 8-15 are bright, never blink.
TEST_F(TextMode, CellsShowTheFontAndColoursTheirAttributeSelects) {
  bring_up();
  display.set_palette16(kTextPalette);
  std::vector<std::uint8_t> rom(4096);
  m.read_block(display.rom_font(), rom);
  const auto custom = data::custom_font();

  struct Case {
    const char* what;
    std::uint8_t ch, screen_attr;
    bool custom_font;
    int shape_colour, other_colour;
  };
  // For example 17h: foreground 7 selects inverted block 0, so set ROM bits come out in background
  // 1 and clear bits in 7; 48h: foreground 8 selects block 1, shape in 8 on background 4.
  const Case cases[] = {
      {"F0h: ROM glyph white on black", 'A', 0xF0, false, 15, 0},
      {"0Fh: custom glyph white on black", 'A', 0x0F, true, 15, 0},
      {"foreground 7 never shows the custom font", 0x86, 0x17, false, 1, 7},
      {"foreground 8 never shows the ROM font", 'g', 0x48, true, 8, 4},
      {"bright background 14 behind custom glyph 9", 0x1A, 0xE9, true, 9, 14},
      {"bright background 12 behind ROM glyph 0", 'W', 0xC0, false, 12, 0},
  };
  // Cases go on row 10 in every other column, so case i starts at pixel x = 16 * i, y = 160.
  for (int i = 0; i < int(std::size(cases)); ++i) put_cell(10, 2 * i, cases[i].ch, cases[i].screen_attr);

  // Two renders a second apart: a blinking background would differ.
  for (int pass = 0; pass < 2; ++pass) {
    // Half a second plus an odd offset moves the emulated clock into another blink phase, so a
    // blinking background would not match both passes.
    if (pass == 1) m.idle_until(m.now() + platform::kPicosPerSecond / 2 + 12345);
    const platform::Frame f = render();
    for (int i = 0; i < int(std::size(cases)); ++i) {
      const Case& c = cases[i];
      for (int y = 0; y < 16; ++y) {
        const std::uint8_t bits = c.custom_font ? custom[c.ch * 16 + y] : rom[c.ch * 16 + y];
        for (int x = 0; x < 8; ++x) {
          const bool shape = bits & (0x80 >> x);
          ASSERT_EQ(f.at(2 * i * 8 + x, 10 * 16 + y), colour(shape ? c.shape_colour : c.other_colour))
              << c.what << " pixel " << x << "," << y << " pass " << pass;
        }
      }
    }
  }
}

TEST_F(TextMode, NoCursorAnywhereIncludingCellZero) {
  bring_up();
  display.set_palette16(kTextPalette);
  // Blank custom cells, white ink on black: a cursor would draw white lines.
  for (int i = 0; i < 2400; ++i) put_cell(i / 80, i % 80, 0x00, 0x0F);
  // Four renders a quarter second apart sample the blink phases a cursor would use.
  for (int pass = 0; pass < 4; ++pass) {
    m.idle_until(m.now() + platform::kPicosPerSecond / 4);
    const platform::Frame f = render();
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    for (std::uint32_t p : f.pixels) ASSERT_EQ(p, colour(0)) << "pass " << pass;
  }
}

TEST_F(TextMode, ABiosModeSetUndoesTheModeUntilFontsAndSwitchRunAgain) {
  bring_up();
  // After the BIOS mode set the screen is back to 400 lines, 9-dot cells and blinking, until all
  // three steps below run again.
  bios_mode3();
  EXPECT_EQ(pc.vga.height(), 400);
  EXPECT_EQ(pc.vga.timing().char_width, 9);
  EXPECT_TRUE(pc.vga.registers().attr.blink());
  load_fonts();
  display.blank_dac();
  display.set_text_mode_80x30();
  EXPECT_EQ(pc.vga.height(), 480);
  EXPECT_EQ(pc.vga.timing().char_width, 8);
  EXPECT_FALSE(pc.vga.registers().attr.blink());
  EXPECT_EQ(pc.vga.peek_plane(2, 0x4000 + 0x41 * 32 + 5), data::custom_font()[0x41 * 16 + 5]);
}

TEST_F(TextMode, CopyFrameScreenConvertsEveryAttributeAndClearScreenZeroesAll) {
  bring_up();
  display.copy_frame_screen();
  const auto page = pc.vga.text_page();
  const auto frame = data::frame_screen();
  // 4800 bytes = 80 x 30 cells; characters copy unchanged, stored attributes go through
  // stored_to_screen.
  for (std::size_t i = 0; i < 4800; i += 2) {
    ASSERT_EQ(page[i], frame[i]) << "cell " << i / 2;
    ASSERT_EQ(page[i + 1], stored_to_screen(frame[i + 1])) << "cell " << i / 2;
  }
  display.clear_screen();
  for (std::uint8_t b : pc.vga.text_page()) ASSERT_EQ(b, 0);
}

// The template's layout: which codes and stored attributes lie where.
TEST(FrameScreen, LayoutOfTitleRowPageAreaAndBottomBar) {
  const auto frame = data::frame_screen();
  auto ch = [&](int r, int c) { return frame[std::size_t((r * 80 + c) * 2)]; };
  auto at = [&](int r, int c) { return frame[std::size_t((r * 80 + c) * 2 + 1)]; };
  for (int c = 0; c < 80; ++c) {
    // Row 0 alternates the two scroll ornament pieces, starting with 84h in column 0.
    EXPECT_EQ(ch(0, c), c % 2 ? 0x85 : 0x84) << c;
    EXPECT_EQ(at(0, c), 0xD5) << c;
  }
  for (int r = 1; r <= 25; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_TRUE(ch(r, c) == ' ' && at(r, c) == 0x0F) << r << "," << c;

  struct Panel {
    int first, last;
    std::uint8_t attr;
  };
  // The bottom bar has three panels, columns 0-18, 19-63 and 64-79, each with its own stored
  // attribute.
  const Panel panels[] = {{0, 18, 0xC4}, {19, 63, 0x91}, {64, 79, 0xA2}};
  for (const Panel& p : panels) {
    for (int c = p.first; c <= p.last; ++c) {
      const int k = c - p.first;
      // Row 26 starts each panel with the strip A0h-A6h, then the edge line A8h; the panel at
      // column 19 gets A0h-A6h in columns 19-25 and A8h in 26-63.
      EXPECT_EQ(ch(26, c), k < 7 ? 0xA0 + k : 0xA8) << c;
      EXPECT_EQ(at(26, c), p.attr) << c;
      for (int r = 27; r <= 29; ++r) {
        // In the middle panel, columns from 35 on use E1h on rows 27-29 instead of 91h.
        const std::uint8_t attr = (p.first == 19 && c >= 35) ? 0xE1 : p.attr;
        EXPECT_EQ(at(r, c), attr) << r << "," << c;
      }
    }
    // The left edge of each panel is A7h on row 27, then A9h repeated below it.
    EXPECT_EQ(ch(27, p.first), 0xA7);
    EXPECT_EQ(ch(28, p.first), 0xA9);
    EXPECT_EQ(ch(29, p.first), 0xA9);
  }
  auto text = [&](int r, int c, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(ch(r, c + i));
    return s;
  };
  EXPECT_EQ(text(27, 1, 18), std::string("\x18\x19 Select Article "));
  EXPECT_EQ(text(28, 1, 18), std::string("\x1C\x1D Load Article   "));
  EXPECT_EQ(text(29, 1, 18), std::string("\x1B\x1A Flip Pages     "));
  for (int c = 20; c <= 63; ++c)
    for (int r = 27; r <= 29; ++r) EXPECT_EQ(ch(r, c), ' ') << r << "," << c;
  // The clock area takes rows 27-28, columns 65-78: 07h separators at 69 and 74, digit pieces
  // 86h-98h in the other twelve columns, and row 29 below stays blank.
  for (int r = 27; r <= 28; ++r) {
    EXPECT_EQ(ch(r, 69), 0x07);
    EXPECT_EQ(ch(r, 74), 0x07);
    for (int c : {65, 66, 67, 68, 70, 71, 72, 73, 75, 76, 77, 78})
      EXPECT_TRUE(ch(r, c) >= 0x86 && ch(r, c) <= 0x98) << "placeholder digit piece at " << r << "," << c;
  }
  EXPECT_EQ(text(29, 65, 15), std::string(15, ' '));
}

}  // namespace
}  // namespace kelvo
