// The booted PC: the vector table, the BIOS data area, the DOS prompt on the
// screen, and the determinism of a virtual run.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/pc.h"

namespace kelvo::platform {
namespace {

PcOptions fixed_options() {
  PcOptions o;
  o.clock_hms = std::array<int, 3>{12, 34, 56};
  o.command_line = "kelvo17 /c";
  o.command_tail = " /c";
  o.sound.card = CardKind::None;
  return o;
}

TEST(PcBoot, EveryVectorLeadsToCode) {
  PC pc(fixed_options());
  // These hold pointers to BIOS tables (video parameters, diskette and disk
  // parameters, the graphics fonts), not to code.
  const std::set<int> data_vectors{0x1D, 0x1E, 0x1F, 0x41, 0x43, 0x46};
  for (int n = 0; n < 256; ++n) {
    if (data_vectors.count(n)) continue;
    EXPECT_TRUE(pc.machine.has_native(pc.machine.get_vector(std::uint8_t(n)))) << "vector " << n;
  }
}

TEST(PcBoot, DivideErrorEndsTheRunWithAFault) {
  PC pc(fixed_options());
  try {
    pc.machine.int86(0x00);
    FAIL() << "the divide error returned";
  } catch (const MachineFault& f) {
    EXPECT_STREQ(f.what(), "divide error");
  }
}

TEST(PcBoot, UnexpectedHardwareInterruptIsAcknowledged) {
  PC pc(fixed_options());
  pc.machine.raise_irq(2);
  pc.machine.check_point(0);
  EXPECT_EQ(pc.machine.pic().in_service(), 0);
}

TEST(PcBoot, BiosStateAfterBoot) {
  PcOptions o = fixed_options();
  o.scroll_lock = true;
  PC pc(o);
  Machine& m = pc.machine;
  EXPECT_EQ(m.read16(FarPtr{0x1A, 0x40}), 0x1E);
  EXPECT_EQ(m.read16(FarPtr{0x1C, 0x40}), 0x1E);
  EXPECT_EQ(m.read16(FarPtr{0x80, 0x40}), 0x1E);
  EXPECT_EQ(m.read16(FarPtr{0x82, 0x40}), 0x3E);
  EXPECT_EQ(m.read8(FarPtr{0x17, 0x40}), 0x10);
  Regs r;
  r.ax = 0x0200;
  m.int86(0x16, r);
  EXPECT_EQ(r.al(), 0x10) << "Scroll Lock on, as the options say";
  // 12:34:56 is 45296 s after midnight: 45296 * 1193182 / 65536 ticks at
  // boot, and the timer has run since.
  EXPECT_EQ(m.read32(FarPtr{0x6C, 0x40}), 824682u + pc.pit.ticks());
  EXPECT_EQ(pc.pit.divisor(), 65536u);
  r.ax = 0x0F00;
  m.int86(0x10, r);
  EXPECT_EQ(r.al(), 0x03) << "BIOS text mode 3";
}

std::string screen_row(Machine& m, int row) {
  std::string s;
  for (int col = 0; col < 80; ++col) s.push_back(char(m.read8(FarPtr{std::uint16_t((row * 80 + col) * 2), 0xB800})));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

TEST(PcBoot, DosPromptShowsTheCommandWithTheCursorBehindIt) {
  PC pc(fixed_options());
  Machine& m = pc.machine;
  const std::uint8_t col = m.read8(FarPtr{0x50, 0x40});
  const std::uint8_t row = m.read8(FarPtr{0x51, 0x40});
  EXPECT_EQ(screen_row(m, row), "C:\\KELVO>kelvo17 /c");
  EXPECT_EQ(col, std::string("C:\\KELVO>kelvo17 /c").size());
}

// A fixed series of inputs: keys typed and read through DOS, a file read,
// CMOS reads, time passing with the timer running.
struct RunTrace {
  std::uint64_t check_points;
  Picos now;
  std::uint32_t bios_ticks;
  std::uint64_t pit_ticks;
  std::string keys;
  std::uint8_t seconds;

  bool operator==(const RunTrace&) const = default;
};

RunTrace scripted_run() {
  PC pc(fixed_options());
  Machine& m = pc.machine;
  RunTrace t{};
  for (Key k : {Key::Digit3, Key::Digit2, Key::Up, Key::Pause, Key::Enter}) {
    pc.keyboard.press(k);
    m.idle_until(m.now() + 16 * kPicosPerMilli);
  }
  for (int i = 0; i < 5; ++i) {
    Regs r;
    r.ax = 0x0100;
    m.int86(0x21, r);
    t.keys.push_back(char(r.al()));
  }
  m.idle_until(m.now() + 3 * kPicosPerSecond);
  m.out8(0x70, 0x00);
  t.seconds = m.in8(0x71);
  t.check_points = m.check_point_count();
  t.now = m.now();
  t.bios_ticks = m.read32(FarPtr{0x6C, 0x40});
  t.pit_ticks = pc.pit.ticks();
  return t;
}

TEST(PcDeterminism, SameInputsGiveTheSameRun) {
  const RunTrace a = scripted_run();
  const RunTrace b = scripted_run();
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.keys, std::string("32\0H\r", 5));
  EXPECT_EQ(a.seconds, 0x59);
  EXPECT_GT(a.pit_ticks, 54u);
}

}  // namespace
}  // namespace kelvo::platform
