// Host access to display memory through the window the graphics controller
// opens, in the addressing modes the reader uses.
#include "tests/vga/vga_fixture.h"

namespace kelvo::platform::testing {
namespace {

using VgaMemoryTest = VgaTest;

TEST_F(VgaMemoryTest, TextModeOddEvenPutsCharactersInPlane0AndAttributesInPlane1) {
  put_cell(3, 2, 'K', 0x1E);
  const std::uint32_t off = (2 * 80 + 3) * 2;
  EXPECT_EQ(vga.peek_plane(0, off), 'K');
  EXPECT_EQ(vga.peek_plane(1, off), 0x1E);
  EXPECT_EQ(vga.peek_plane(3, off), 0x00);  // odd/even reaches planes 0 and 1 only
  EXPECT_EQ(m.read8(FarPtr{std::uint16_t(off + 1), 0xB800}), 0x1E);
  const auto page = vga.text_page();
  EXPECT_EQ(page[off], 'K');
  EXPECT_EQ(page[off + 1], 0x1E);
}

TEST_F(VgaMemoryTest, WindowSelectDecidesWhichAddressesAnswer) {
  // Mode 3 opens B800h only: A000h goes nowhere.
  m.write8(FarPtr{0, 0xA000}, 0x55);
  EXPECT_EQ(m.read8(FarPtr{0, 0xA000}), 0xFF);
  // Mode 12h opens A000h (64K): B800h goes nowhere, so a text write there
  // changes no plane.
  bios(0x0012);
  const std::uint8_t before = vga.peek_plane(0, 0x100);
  m.write8(FarPtr{0x100, 0xB800}, 0x77);
  EXPECT_EQ(vga.peek_plane(0, 0x100), before);
  EXPECT_EQ(m.read8(FarPtr{0x100, 0xB800}), 0xFF);
}

TEST_F(VgaMemoryTest, FontPlaneOpenGivesSequentialPlane2AtA000) {
  // What the reader's font_plane_open does to a mode 3 adapter.
  const std::uint8_t misc = gc_read(0x06), mode = gc_read(0x05), mem_mode = seq_read(0x04);
  gc(0x06, std::uint8_t((misc & 0xF1) | 0x04));
  gc(0x05, mode & 0xEF);
  seq(0x04, mem_mode | 0x04);
  seq(0x02, 0x04);
  for (std::uint16_t i = 0; i < 4; ++i)
    m.write8(FarPtr{std::uint16_t(0x4000 + i), 0xA000}, std::uint8_t(0xA0 + i));
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(vga.peek_plane(2, 0x4000 + i), 0xA0 + i) << i;
  EXPECT_EQ(vga.peek_plane(0, 0x4000), 0x20);  // text planes untouched
  // Reads return plane 2 once the read map says so.
  gc(0x04, 0x02);
  EXPECT_EQ(m.read8(FarPtr{0x4001, 0xA000}), 0xA1);
}

TEST_F(VgaMemoryTest, Mode12hWritesGoToTheMapMaskPlanesUnderTheBitMask) {
  bios(0x0012);
  seq(0x02, 0x05);  // planes 0 and 2
  m.write8(FarPtr{10, 0xA000}, 0xF0);
  EXPECT_EQ(vga.peek_plane(0, 10), 0xF0);
  EXPECT_EQ(vga.peek_plane(1, 10), 0x00);
  EXPECT_EQ(vga.peek_plane(2, 10), 0xF0);
  // Bit mask 0Fh: the latches (loaded by a read) keep the upper bits.
  m.read8(FarPtr{10, 0xA000});
  gc(0x08, 0x0F);
  m.write8(FarPtr{10, 0xA000}, 0x3C);
  EXPECT_EQ(vga.peek_plane(0, 10), 0xFC);
  // Set/reset: plane 1 gets all ones whatever the host byte says.
  seq(0x02, 0x0F);
  gc(0x08, 0xFF);
  gc(0x00, 0x02);
  gc(0x01, 0x02);
  m.write8(FarPtr{11, 0xA000}, 0x81);
  EXPECT_EQ(vga.peek_plane(0, 11), 0x81);
  EXPECT_EQ(vga.peek_plane(1, 11), 0xFF);
  EXPECT_EQ(vga.peek_plane(3, 11), 0x81);
}

TEST_F(VgaMemoryTest, Mode13hChainFourSpreadsBytesOverThePlanes) {
  bios(0x0013);
  for (std::uint16_t i = 0; i < 8; ++i)
    m.write8(FarPtr{std::uint16_t(0x1000 + i), 0xA000}, std::uint8_t(i + 1));
  // Byte n: plane n & 3, at n & ~3.
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(vga.peek_plane(int(i & 3), 0x1000 + (i & ~3u)), i + 1) << i;
  EXPECT_EQ(m.read8(FarPtr{0x1006, 0xA000}), 7);
}

TEST_F(VgaMemoryTest, ModeSetClearsMemoryUnlessBit7IsSet) {
  put_cell(0, 0, 'X', 0x4F);
  bios(0x0083);
  EXPECT_EQ(vga.text_page()[0], 'X');
  bios(0x0003);
  EXPECT_EQ(vga.text_page()[0], ' ');
  EXPECT_EQ(vga.text_page()[1], 0x07);
}

}  // namespace
}  // namespace kelvo::platform::testing
