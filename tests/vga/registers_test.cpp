// The port-level behaviour of the register groups: what a program that
// programs the VGA directly relies on.
#include "tests/vga/vga_fixture.h"

namespace kelvo::platform::testing {
namespace {

using VgaRegistersTest = VgaTest;

TEST_F(VgaRegistersTest, DacWritesAdvanceAfterEveryThirdComponentAndWrapAt256) {
  m.out8(0x3C8, 0xFE);
  for (std::uint8_t v : {1, 2, 3, 4, 5, 6, 7, 8, 9}) m.out8(0x3C9, v);
  const auto& c = vga.registers().dac.colours;
  EXPECT_EQ(c[0xFE], (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(c[0xFF], (std::array<std::uint8_t, 3>{4, 5, 6}));
  EXPECT_EQ(c[0x00], (std::array<std::uint8_t, 3>{7, 8, 9}));
  EXPECT_EQ(m.in8(0x3C8), 0x01);
  // Only 6 bits of a component are kept.
  dac(5, 0xFF, 0x40, 0x3F);
  EXPECT_EQ(c[5], (std::array<std::uint8_t, 3>{0x3F, 0x00, 0x3F}));
}

TEST_F(VgaRegistersTest, DacWriteTakesEffectOnlyWithTheThirdComponent) {
  dac(7, 1, 1, 1);
  m.out8(0x3C8, 7);
  m.out8(0x3C9, 20), m.out8(0x3C9, 30);
  EXPECT_EQ(vga.registers().dac.colours[7], (std::array<std::uint8_t, 3>{1, 1, 1}));
  m.out8(0x3C9, 40);
  EXPECT_EQ(vga.registers().dac.colours[7], (std::array<std::uint8_t, 3>{20, 30, 40}));
}

TEST_F(VgaRegistersTest, DacReadsAdvanceOnTheirOwnAndReportTheState) {
  dac(0x10, 10, 11, 12);
  dac(0x11, 13, 14, 15);
  EXPECT_EQ(m.in8(0x3C7), 0x00);  // last set: a write position
  m.out8(0x3C7, 0x10);
  EXPECT_EQ(m.in8(0x3C7), 0x03);
  std::vector<std::uint8_t> got;
  for (int i = 0; i < 6; ++i) got.push_back(m.in8(0x3C9));
  EXPECT_EQ(got, (std::vector<std::uint8_t>{10, 11, 12, 13, 14, 15}));
  // A write position set in between restarts writes, not reads.
  m.out8(0x3C7, 0x11);
  m.in8(0x3C9);
  m.out8(0x3C8, 0x40);
  EXPECT_EQ(m.in8(0x3C9), 14);
}

TEST_F(VgaRegistersTest, DacMaskSelectsTheEntriesShown) {
  dac(0x03, 63, 0, 0);
  dac(0x13, 0, 63, 0);
  m.out8(0x3C6, 0x0F);
  EXPECT_EQ(m.in8(0x3C6), 0x0F);
  EXPECT_EQ(dac_argb(0x13), 0xFFFF0000u);  // 13h & 0Fh = entry 3
}

TEST_F(VgaRegistersTest, AttributeFlipFlopAlternatesAndInputStatusResetsIt) {
  m.in8(0x3DA);
  m.out8(0x3C0, 0x05);  // index
  m.out8(0x3C0, 0x2A);  // data
  m.out8(0x3C0, 0x06);  // index again
  m.out8(0x3C0, 0x15);  // data
  EXPECT_EQ(vga.registers().attr.regs[5], 0x2A);
  EXPECT_EQ(vga.registers().attr.regs[6], 0x15);
  // Half-way: an index is written, then a read of 3DAh puts the flip-flop
  // back to index, so the next byte is an index, not data.
  m.out8(0x3C0, 0x07);
  m.in8(0x3DA);
  m.out8(0x3C0, 0x08);
  m.out8(0x3C0, 0x33);
  EXPECT_EQ(vga.registers().attr.regs[7], 0x07);  // unchanged mode 3 value
  EXPECT_EQ(vga.registers().attr.regs[8], 0x33);
  // 3C0h reads the index with the palette address source; 3C1h the data.
  m.out8(0x3C0, 0x28);
  EXPECT_EQ(m.in8(0x3C0), 0x28);
  EXPECT_EQ(m.in8(0x3C1), 0x33);
}

TEST_F(VgaRegistersTest, CrtcProtectBitGuardsRegisters0To7ExceptLineCompareBit8) {
  ASSERT_TRUE(crtc_read(0x11) & 0x80);  // mode 3 leaves the registers protected
  const std::uint8_t total = crtc_read(0x00);
  crtc(0x00, 0x12);
  crtc(0x06, 0x34);
  crtc(0x07, 0x00);  // only bit 4 gets through
  EXPECT_EQ(crtc_read(0x00), total);
  EXPECT_EQ(crtc_read(0x06), 0xBF);
  EXPECT_EQ(crtc_read(0x07), 0x1F & ~0x10);
  crtc(0x08, 0x05);  // 08h and up are never protected
  EXPECT_EQ(crtc_read(0x08), 0x05);

  crtc(0x11, crtc_read(0x11) & 0x7F);
  crtc(0x00, 0x12);
  EXPECT_EQ(crtc_read(0x00), 0x12);
  crtc(0x11, 0x8E);
  crtc(0x01, 0x00);
  EXPECT_EQ(crtc_read(0x01), 0x4F);
}

TEST_F(VgaRegistersTest, MiscOutputBit0MovesTheCrtcAndStatusPorts) {
  EXPECT_EQ(m.in8(0x3CC), 0x67);
  crtc(0x0E, 0x12);
  m.out8(0x3C2, 0x66);
  EXPECT_EQ(m.in8(0x3D5), 0xFF);  // nothing answers at the colour ports now
  m.out8(0x3B4, 0x0E);
  EXPECT_EQ(m.in8(0x3B5), 0x12);
  m.out8(0x3C0, 0x10);  // flip-flop to data, then reset through 3BAh
  m.in8(0x3BA);
  m.out8(0x3C0, 0x11);
  EXPECT_EQ(m.in8(0x3C0), 0x11);
}

TEST_F(VgaRegistersTest, SequencerAndGraphicsRegistersReadBack) {
  seq(0x02, 0x04);
  gc(0x05, 0x00);
  EXPECT_EQ(seq_read(0x02), 0x04);
  EXPECT_EQ(gc_read(0x05), 0x00);
  EXPECT_EQ(gc_read(0x06), 0x0E);  // mode 3: B800h window, odd/even chaining
}

}  // namespace
}  // namespace kelvo::platform::testing
