// The CMOS clock: BCD time from the options, running with machine time, the
// status registers, and raw bytes held in place of the time.
#include <gtest/gtest.h>

#include "platform/cmos.h"
#include "platform/machine.h"
#include "platform/pc_options.h"

namespace kelvo::platform {
namespace {

struct CmosFixture : ::testing::Test {
  Machine m;
  PcOptions options;
  std::unique_ptr<Cmos> cmos;

  void boot(int h, int mi, int s) {
    options.clock_hms = std::array<int, 3>{h, mi, s};
    cmos = std::make_unique<Cmos>(m, options);
  }
  std::uint8_t reg(std::uint8_t r) {
    m.out8(0x70, r);
    return m.in8(0x71);
  }
  void at(Picos t) { m.idle_until(t); }
};

TEST_F(CmosFixture, TimeReadsInBcdAndRunsWithTheMachineClock) {
  boot(12, 34, 56);
  EXPECT_EQ(reg(0x00), 0x56);
  EXPECT_EQ(reg(0x02), 0x34);
  EXPECT_EQ(reg(0x04), 0x12);
  at(kPicosPerSecond);
  EXPECT_EQ(reg(0x00), 0x57);
  at(5 * kPicosPerSecond);
  EXPECT_EQ(reg(0x00), 0x01);
  EXPECT_EQ(reg(0x02), 0x35);
}

TEST_F(CmosFixture, SecondChangesExactlyAtTheWholeSecond) {
  boot(0, 0, 0);
  // The out to 70h and the in from 71h cost a microsecond each, and the in
  // reads after its cost: this read happens 1 us before the second ends.
  at(kPicosPerSecond - 3 * kPicosPerMicro);
  EXPECT_EQ(reg(0x00), 0x00);
  EXPECT_EQ(reg(0x00), 0x01);
}

TEST_F(CmosFixture, MidnightWrapsTheDay) {
  boot(23, 59, 59);
  const std::uint8_t day = reg(0x07);
  at(kPicosPerSecond);
  EXPECT_EQ(reg(0x04), 0x00);
  EXPECT_EQ(reg(0x02), 0x00);
  EXPECT_EQ(reg(0x00), 0x00);
  EXPECT_EQ(reg(0x07), day + 1);
}

TEST_F(CmosFixture, StatusRegistersAndNmiBit) {
  boot(8, 0, 0);
  EXPECT_EQ(reg(0x0A), 0x26);
  EXPECT_EQ(reg(0x0B), 0x02);
  EXPECT_EQ(reg(0x0D), 0x80);
  EXPECT_EQ(reg(0x80 | 0x02), 0x00) << "bit 7 of the index masks the NMI and selects nothing";
  EXPECT_TRUE(cmos->nmi_masked());
}

TEST_F(CmosFixture, UpdateInProgressOnlyInTheLastMomentsOfASecond) {
  boot(8, 0, 0);
  m.out8(0x70, 0x0A);
  EXPECT_EQ(m.in8(0x71) & 0x80, 0);
  // A polling loop on the UIP bit jumps to the start of the update window.
  m.poll_port(0x71, 0x80, 0x80);
  EXPECT_GE(m.now(), kPicosPerSecond - Cmos::kUpdateWindow);
  EXPECT_LT(m.now(), kPicosPerSecond);
  m.poll_port(0x71, 0x80, 0x00);
  EXPECT_GE(m.now(), kPicosPerSecond);
}

TEST_F(CmosFixture, HeldRawBytesReadAsStoredUntilReleased) {
  boot(10, 20, 30);
  struct Case {
    std::uint8_t reg, value;
  };
  for (const Case c : {Case{0x00, 0x61}, Case{0x02, 0x7F}, Case{0x04, 0x92}, Case{0x04, 0xFF}, Case{0x0A, 0xA6}}) {
    cmos->set_raw(c.reg, c.value);
    EXPECT_EQ(reg(c.reg), c.value);
    at(m.now() + kPicosPerSecond);
    EXPECT_EQ(reg(c.reg), c.value) << "held while the clock runs";
  }
  cmos->release_raw(0x00);
  cmos->release_raw(0x02);
  cmos->release_raw(0x04);
  cmos->release_raw(0x0A);
  const std::uint32_t sod = 10 * 3600 + 20 * 60 + 30 + std::uint32_t(m.now() / kPicosPerSecond);
  EXPECT_EQ(cmos->seconds_of_day(), sod);
  EXPECT_EQ(reg(0x04), 0x10);
  EXPECT_EQ(reg(0x0A) & 0x7F, 0x26);
}

TEST_F(CmosFixture, TwelveHourAndBinaryFormatsFollowStatusB) {
  boot(15, 4, 9);
  m.out8(0x70, 0x0B);
  m.out8(0x71, 0x00);  // 12-hour, BCD
  EXPECT_EQ(reg(0x04), 0x83) << "3 p.m.: bit 7 set";
  m.out8(0x70, 0x0B);
  m.out8(0x71, 0x06);  // 24-hour, binary
  EXPECT_EQ(reg(0x04), 15);
  EXPECT_EQ(reg(0x00), 9);
}

// A still clock reads its boot time however long the machine runs, through
// the update window and past midnight's second, and says why in status A.
TEST_F(CmosFixture, StillClockStandsAtItsBootTime) {
  options.clock_still = true;
  boot(23, 59, 59);
  const std::uint8_t day = reg(0x07);
  for (const Picos t : {Picos{0}, kPicosPerSecond - kPicosPerMicro * 100, kPicosPerSecond, 3700 * kPicosPerSecond}) {
    at(t);
    EXPECT_EQ(reg(0x00), 0x59) << "at " << t;
    EXPECT_EQ(reg(0x02), 0x59) << "at " << t;
    EXPECT_EQ(reg(0x04), 0x23) << "at " << t;
    EXPECT_EQ(reg(0x07), day) << "at " << t;
    EXPECT_EQ(reg(0x0A), 0x66) << "divider held in reset, never an update in progress, at " << t;
  }
  EXPECT_EQ(cmos->seconds_of_day(), 86399u);
}

TEST(CmosHost, WithoutAClockOptionTheTimeIsAValidBcdTimeOfDay) {
  Machine m;
  PcOptions options;
  Cmos cmos(m, options);
  auto valid_bcd = [](std::uint8_t v, int limit) { return (v & 0x0F) <= 9 && (v >> 4) * 10 + (v & 0x0F) < limit; };
  EXPECT_TRUE(valid_bcd(cmos.read_register(0x00), 60));
  EXPECT_TRUE(valid_bcd(cmos.read_register(0x02), 60));
  EXPECT_TRUE(valid_bcd(cmos.read_register(0x04), 24));
}

}  // namespace
}  // namespace kelvo::platform
