// Palette fades, observed on the DAC at every vertical retrace.
#include <gtest/gtest.h>

#include <vector>

#include "tests/display/display_fixture.h"

namespace kelvo {
namespace {

struct Fades : test::DisplayFixture, ::testing::Test {
  // The DAC as each retrace starts, before the fade writes that frame's values.
  std::vector<std::array<std::array<std::uint8_t, 3>, 256>> seen;

  void SetUp() override {
    bring_up();
    // Each retrace saves the whole DAC. seen[0] is therefore the starting palette, and seen[k]
    // holds the values written by step k.
    pc.vga.set_retrace_listener([this] { seen.push_back(pc.vga.registers().dac.colours); });
  }
  // Component i belongs to colour i/3, channel i%3, the order in which the DAC is written.
  std::uint8_t component(const std::array<std::array<std::uint8_t, 3>, 256>& dac, std::size_t i) const {
    return dac[i / 3][i % 3];
  }
  void load(std::span<const std::uint8_t> values) {
    // Port 3C8h sets the write index to 0. Each write to 3C9h stores the next component, moving
    // through all entries in turn.
    m.out8(0x3C8, 0);
    for (std::uint8_t v : values) m.out8(0x3C9, v);
  }
};

// c + floor(k (t - c) / 32), the floor towards minus infinity.
int after_step(int c, int t, int k) {
  const int num = k * (t - c);
  // C++ division truncates towards zero, so a negative numerator is rounded up in size to floor
  // it. For c=63, t=0, k=1: num is -63, and -((63+31)/32) is -2, giving 61.
  return c + (num >= 0 ? num / 32 : -((-num + 31) / 32));
}

TEST_F(Fades, FromBlackToTextPaletteByTheWorkedValues) {
  display.fade_palette16(kTextPalette);
  // The first retrace shows the start; retrace k + 1 the values of step k.
  ASSERT_EQ(seen.size(), 48u) << "32 steps and a 16-frame hold";
  struct Case {
    int step, shows63, shows42, shows21;
  };
  // Worked values for targets 63, 42 and 21 from black. At step 2, 63 gives floor(126/32) = 3. At
  // step 31, 42 gives floor(1302/32) = 40, and 21 gives floor(651/32) = 20.
  const Case cases[] = {{1, 1, 1, 0}, {2, 3, 2, 1}, {31, 61, 40, 20}, {32, 63, 42, 21}};
  for (const Case& c : cases) {
    const auto& dac = seen[std::size_t(c.step)];
    EXPECT_EQ(dac[15][0], c.shows63) << "step " << c.step;  // white
    EXPECT_EQ(dac[7][0], c.shows42) << "step " << c.step;   // light grey
    EXPECT_EQ(dac[8][0], c.shows21) << "step " << c.step;   // dark grey
  }
  EXPECT_EQ(dac16(), kTextPalette);
}

TEST_F(Fades, WhiteToBlack) {
  std::array<std::uint8_t, 48> white;
  white.fill(63);
  load(white);
  display.fade_palette16(kBlackPalette);
  ASSERT_EQ(seen.size(), 48u);
  EXPECT_EQ(component(seen[1], 0), 61);
  EXPECT_EQ(component(seen[31], 0), 1);  // 63 + floor(31 x -63 / 32) = 63 - 62
  EXPECT_EQ(component(seen[32], 0), 0);
  EXPECT_EQ(dac16(), kBlackPalette);
}

// Every component, both directions, against the formula; a 256-colour fade
// from what the DAC holds (not from a table loaded earlier).
TEST_F(Fades, Fade256FollowsTheFormulaForEveryComponentAndStep) {
  std::array<std::uint8_t, 768> from, target;
  for (std::size_t i = 0; i < 768; ++i) {
    // Both tables stay within the DAC's 0 to 63 range and differ in slope, so components fade both
    // up and down.
    from[i] = std::uint8_t((i * 7) % 64);
    target[i] = std::uint8_t((i * 13 + 5) % 64);
  }
  load(from);
  display.fade_palette256(target);
  ASSERT_EQ(seen.size(), 48u);
  for (int k = 1; k <= 32; ++k)
    for (std::size_t i = 0; i < 768; ++i)
      ASSERT_EQ(component(seen[std::size_t(k)], i), after_step(from[i], target[i], k)) << "step " << k << " component " << i;
  // After the hold, the DAC holds the target exactly.
  for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(component(pc.vga.registers().dac.colours, i), target[i]);
}

TEST_F(Fades, TakesFortyEightFramesEvenWhenNothingChanges) {
  display.set_palette16(kTextPalette);
  const std::uint64_t before = pc.vga.retrace_count();
  display.fade_palette16(kTextPalette);
  // A fade lasts a fixed 48 frames even when there is nothing to change.
  EXPECT_EQ(pc.vga.retrace_count() - before, 48u);
  EXPECT_EQ(dac16(), kTextPalette);
}

TEST_F(Fades, NoModeLoadsTheTargetAtOnceWithoutAFrame) {
  // In this mode both fade calls load their targets at once and wait for no retrace.
  program.shell.fade_mode = kFadeModeNo;
  const std::uint64_t before = pc.vga.retrace_count();
  display.fade_palette16(kTextPalette);
  EXPECT_EQ(dac16(), kTextPalette);
  std::array<std::uint8_t, 768> grey;
  grey.fill(33);
  display.fade_palette256(grey);
  for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(component(pc.vga.registers().dac.colours, i), 33);
  EXPECT_EQ(pc.vga.retrace_count(), before);
  EXPECT_TRUE(seen.empty());
}

TEST_F(Fades, Fade16LeavesEntries16To255Alone) {
  std::array<std::uint8_t, 768> pattern;
  for (std::size_t i = 0; i < 768; ++i) pattern[i] = std::uint8_t((i * 5 + 1) % 64);
  load(pattern);
  display.fade_palette16(kTextPalette);
  // Components from 48 on, entries 16 to 255, must keep the loaded pattern.
  for (std::size_t i = 48; i < 768; ++i) ASSERT_EQ(component(pc.vga.registers().dac.colours, i), pattern[i]) << i;
}

TEST_F(Fades, BlankDacAndSetPalette16) {
  std::array<std::uint8_t, 768> pattern;
  pattern.fill(50);
  load(pattern);
  // Every one of the 768 components must become 0, not just the first 16 entries.
  display.blank_dac();
  for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(component(pc.vga.registers().dac.colours, i), 0);

  const std::uint64_t before = pc.vga.retrace_count();
  display.set_palette16(kTextPalette);
  EXPECT_EQ(pc.vga.retrace_count(), before) << "takes effect at once";
  EXPECT_EQ(dac16(), kTextPalette);
  const auto& attr = pc.vga.registers().attr;
  // set_palette16 also sets attribute registers 0 to 15 to the identity, so attribute colour n
  // shows DAC entry n.
  for (int n = 0; n < 16; ++n) EXPECT_EQ(attr.regs[std::size_t(n)], n) << "identity palette register " << n;
  EXPECT_EQ(attr.regs[0x11], 0) << "border shows DAC entry 0";
}

}  // namespace
}  // namespace kelvo
