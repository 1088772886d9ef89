// Frame pacing on the retrace and the 50 Hz timer.
#include <gtest/gtest.h>

#include "tests/shell/shell_fixture.h"

namespace kelvo {
namespace {

using platform::FarPtr;
using platform::kPicosPerSecond;
using testing::ShellRig;

double seconds(platform::Picos p) { return double(p) / double(kPicosPerSecond); }

// The first frame_wait(1) only lines the clock up with a retrace start; the second is then entered
// during that retrace and must run through a whole frame, about 14.27 ms at 70.086 Hz, which the
// ten-pass wait must then repeat ten times to within 0.2 ms.
TEST(FrameWait, EachPassEndsAtTheStartOfAFreshRetrace) {
  ShellRig rig;
  rig.shell().frame_wait(1);  // now at the start of a retrace
  const auto start = rig.m().now();
  rig.shell().frame_wait(1);  // entered during a retrace: waits a whole frame
  const double frame = seconds(rig.m().now() - start);
  EXPECT_NEAR(frame, 1.0 / 70.086, 0.0002);
  const auto ten = rig.m().now();
  rig.shell().frame_wait(10);
  EXPECT_NEAR(seconds(rig.m().now() - ten), 10 * frame, 0.0002);
}

// With kFadeModeNo, no sound card and frame_work_on set, a 16-frame wait takes under 2 ms, so it
// returns after one pass without waiting for any retrace.
TEST(FrameWait, NoModeWithFrameWorkDoesOnePassAndNoWait) {
  ShellRig rig;
  rig.shell().fade_mode = kFadeModeNo;
  rig.shell().sound_config.card = kCardNone;
  rig.shell().frame_work_on = 1;
  const auto start = rig.m().now();
  rig.shell().frame_wait(16);
  EXPECT_LT(seconds(rig.m().now() - start), 0.002);
}

// The frame_wait(1) lines the clock up first, so the 64 frames that follow come to about 0.913 s.
TEST(FrameWait, NoModeWithoutFrameWorkStillWaits) {
  ShellRig rig;
  rig.shell().fade_mode = kFadeModeNo;
  rig.shell().frame_wait(1);
  const auto start = rig.m().now();
  rig.shell().frame_wait(64);
  EXPECT_NEAR(seconds(rig.m().now() - start), 64 / 70.086, 0.002);
}

// Reads the BIOS tick count, the doubleword at 0040:006C.
std::uint32_t bios_ticks(ShellRig& rig) { return rig.m().read32(FarPtr{0x6C, 0x40}); }

// A divisor of 5D37h is 23863, and the PIT's 1193182 Hz input divided by it gives 50.0 Hz. Over
// one second that is 50 or 51 PIT ticks, while the BIOS counter still advances only 18 or 19, its
// usual pace of about 18.2 Hz.
TEST(Timer, FiftyHertzForDsmiCardsWithTheBiosClockKeptAtItsPace) {
  ShellRig rig;
  rig.shell().sound_config.card = kCardSb16;
  const FarPtr bios_timer = rig.m().get_vector(0x08);
  rig.shell().install_timer();
  EXPECT_EQ(rig.pc->pit.divisor(), 0x5D37u);
  EXPECT_FALSE(rig.m().get_vector(0x08) == bios_timer);
  const std::uint32_t before = bios_ticks(rig);
  const std::uint64_t pit_before = rig.pc->pit.ticks();
  rig.pass_ms(1000);
  EXPECT_GE(rig.pc->pit.ticks() - pit_before, 50u);
  EXPECT_LE(rig.pc->pit.ticks() - pit_before, 51u);
  const std::uint32_t chained = bios_ticks(rig) - before;
  EXPECT_GE(chained, 18u);
  EXPECT_LE(chained, 19u);
  rig.shell().remove_timer();
  EXPECT_TRUE(rig.m().get_vector(0x08) == bios_timer);
  // 65535, not the BIOS's 65536.
  EXPECT_EQ(rig.pc->pit.divisor(), 0xFFFFu);
}

// For both the GUS and no card, install_timer and remove_timer leave the vector and the divisor as
// found.
TEST(Timer, NothingForTheGusOrWithoutSound) {
  for (std::uint8_t card : {kCardGus, kCardNone}) {
    ShellRig rig;
    rig.shell().sound_config.card = card;
    const FarPtr bios_timer = rig.m().get_vector(0x08);
    const auto divisor = rig.pc->pit.divisor();
    rig.shell().background_tick = 1;
    rig.shell().install_timer();
    EXPECT_TRUE(rig.m().get_vector(0x08) == bios_timer);
    EXPECT_EQ(rig.pc->pit.divisor(), divisor);
    EXPECT_EQ(rig.shell().background_tick, 1) << "install clears it only when it installs";
    rig.shell().remove_timer();
    EXPECT_EQ(rig.pc->pit.divisor(), divisor);
  }
}

// An SB Pro makes install_timer install, so both counters must start again from zero.
TEST(Timer, InstallClearsBackgroundTickAndAccumulator) {
  ShellRig rig;
  rig.shell().sound_config.card = kCardSbPro;
  rig.shell().background_tick = 1;
  rig.shell().tick_accumulator = 1234;
  rig.shell().install_timer();
  EXPECT_EQ(rig.shell().background_tick, 0);
  EXPECT_EQ(rig.shell().tick_accumulator, 0);
  rig.shell().remove_timer();
}

}  // namespace
}  // namespace kelvo
