// PIT channel 0: divisor, tick times in exact machine time, IRQ 0, and the
// BIOS tick count it drives.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/pc_options.h"
#include "platform/pit.h"

namespace kelvo::platform {
namespace {

// A bare machine with only the PIT. Its IRQ 0 handler keeps the BIOS tick count at 40h:6Ch.
struct PitFixture : ::testing::Test {
  Machine m;
  PcOptions options;
  Pit pit{m, options};

  std::uint32_t bios_ticks() { return m.read32(FarPtr{0x6C, 0x40}); }
  // Control word 36h selects channel 0, low byte then high byte, mode 3. The count loads only once
  // the high byte is written.
  void program(std::uint16_t divisor) {
    m.out8(0x43, 0x36);
    m.out8(0x40, std::uint8_t(divisor));
    m.out8(0x40, std::uint8_t(divisor >> 8));
  }
};

TEST_F(PitFixture, BootDivisorIs65536AndTheBiosCounts18Point2TicksASecond) {
  EXPECT_EQ(pit.divisor(), 65536u);
  // 1193182 / 65536 Hz is 18.2065 Hz, which is 18206 in thousandths of a hertz.
  EXPECT_EQ(pit.rate_mhz(), 18206u);
  m.idle_until(10 * kPicosPerSecond);
  // 10 s at 1193182 / 65536 Hz is 182.06 ticks.
  EXPECT_EQ(pit.ticks(), 182u);
  EXPECT_EQ(bios_ticks(), 182u);
  EXPECT_EQ(m.pic().in_service(), 0) << "the BIOS handler sends its EOI";
}

struct RateCase {
  const char* name;
  std::uint16_t written;
  std::uint32_t divisor;
  std::uint64_t ticks_in_one_second;
};

// The fixture plus the rate table. A fresh machine is built for each row.
class PitRates : public PitFixture, public ::testing::WithParamInterface<RateCase> {};

// Counts whole ticks in exactly one second after programming. For example, 23863 gives 1193182 /
// 23863 = 50.001 Hz, so 50 ticks.
TEST_P(PitRates, DivisorGivesTheRate) {
  const RateCase c = GetParam();
  program(c.written);
  const Picos start = m.now();
  const std::uint64_t before = pit.ticks();
  m.idle_until(start + kPicosPerSecond);
  EXPECT_EQ(pit.divisor(), c.divisor);
  EXPECT_EQ(pit.ticks() - before, c.ticks_in_one_second);
}

// Writing 0 means a divisor of 65536. FFFFh gives 18.2 Hz, so 18 ticks fall within a second.
INSTANTIATE_TEST_SUITE_P(Divisors, PitRates,
                         ::testing::Values(RateCase{"readers_50Hz", 0x5D37, 23863, 50},  // 50.001 Hz
                                           RateCase{"FFFF_left_at_exit", 0xFFFF, 65535, 18},
                                           RateCase{"zero_means_65536", 0x0000, 65536, 18},
                                           RateCase{"1193_for_1000Hz", 1193, 1193, 1000}),  // 1000.15 Hz
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PitFixture, TickTimesAreExactFromTheMomentTheCountIsWritten) {
  program(0x5D37);
  const Picos loaded = m.now();
  // Tick k falls at ceil(k * 23863 / 1193182 s); tick 1 at 19999.8... us.
  const Picos first = loaded + Picos((unsigned __int128)23863 * kPicosPerSecond / 1193182 + 1);
  EXPECT_EQ(pit.next_event(), first);
  pit.run_until(first - 1);
  EXPECT_EQ(pit.ticks(), 0u);
  pit.run_until(first);
  EXPECT_EQ(pit.ticks(), 1u);
  EXPECT_GT(pit.next_event(), first);
}

// Mode 0 counts 1000 once and then schedules nothing more. Back in mode 3, 1000 gives 1193.18 Hz,
// so 10 ms adds 11 ticks to the 1 already counted, making 12.
TEST_F(PitFixture, OneShotModeTicksOnceAtTheTerminalCount) {
  m.out8(0x43, 0x30);  // channel 0, low/high, mode 0
  m.out8(0x40, 0xE8);
  m.out8(0x40, 0x03);  // 1000 counts: 838 us
  m.idle_until(m.now() + kPicosPerSecond);
  EXPECT_EQ(pit.ticks(), 1u);
  EXPECT_EQ(pit.next_event(), TimedDevice::kNever);
  program(1000);  // back to mode 3: periodic again
  m.idle_until(m.now() + 10 * kPicosPerMilli);
  EXPECT_EQ(pit.ticks(), 12u);
}

// The control word stops the counter, so next_event is kNever until both count bytes arrive.
TEST_F(PitFixture, ControlWordStopsTheCounterUntilTheWholeCountIsWritten) {
  m.out8(0x43, 0x36);
  EXPECT_FALSE(pit.counting());
  EXPECT_EQ(pit.next_event(), TimedDevice::kNever);
  m.out8(0x40, 0x37);
  EXPECT_FALSE(pit.counting()) << "the low byte alone loads nothing";
  m.out8(0x40, 0x5D);
  EXPECT_TRUE(pit.counting());
  EXPECT_EQ(pit.divisor(), 0x5D37u);
}

// Command 00h latches channel 0's count, which is then read low byte then high byte. Mode 3 steps
// by two, so a latched value is even.
TEST_F(PitFixture, LatchedCountReadsLowThenHighAndCountsDown) {
  program(1000);
  m.idle_until(m.now() + 100 * kPicosPerMicro);
  m.out8(0x43, 0x00);  // latch channel 0
  const std::uint16_t first = std::uint16_t(m.in8(0x40) | (m.in8(0x40) << 8));
  m.idle_until(m.now() + 50 * kPicosPerMicro);
  m.out8(0x43, 0x00);
  const std::uint16_t second = std::uint16_t(m.in8(0x40) | (m.in8(0x40) << 8));
  EXPECT_LE(first, 1000);
  EXPECT_GT(first, 0);
  EXPECT_NE(first, second) << "the count moves with machine time";
  EXPECT_EQ(first % 2, 0) << "mode 3 counts down by two";
}

TEST_F(PitFixture, BiosCountWrapsAtMidnightAndSetsTheOverflowByte) {
  // One tick short of a day. The next tick wraps the count to 0 and sets the overflow byte at
  // 40h:70h to 1.
  m.write32(FarPtr{0x6C, 0x40}, kBiosTicksPerDay - 1);
  m.idle_until(pit.next_event());
  EXPECT_EQ(bios_ticks(), 0u);
  EXPECT_EQ(m.read8(FarPtr{0x70, 0x40}), 1);
}

// The BIOS IRQ 0 handler calls int 1Ch on each tick, which is 18 calls in one second at 18.2 Hz.
TEST_F(PitFixture, BiosHandlerChainsToTheUserTimerHook) {
  int hook_calls = 0;
  m.set_vector(0x1C, m.install_native(layout::kCodeSegment, "hook", [&](Regs&) { ++hook_calls; }));
  m.idle_until(kPicosPerSecond);
  EXPECT_EQ(hook_calls, 18);
}

TEST_F(PitFixture, TicksWhileInterruptsAreOffMergeIntoOneRequest) {
  m.cli();
  m.idle_until(kPicosPerSecond);
  EXPECT_EQ(pit.ticks(), 18u);
  EXPECT_EQ(bios_ticks(), 0u);
  m.sti();
  m.check_point(0);
  EXPECT_EQ(bios_ticks(), 1u) << "the 8259 latches one request per line";
}

}  // namespace
}  // namespace kelvo::platform
