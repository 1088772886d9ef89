// Frame geometry and refresh from the registers, and the vertical retrace
// as a program polling 3DAh and a front end listening for it see it.
#include <cmath>

#include "tests/vga/vga_fixture.h"

namespace kelvo::platform::testing {
namespace {

using VgaTimingTest = VgaTest;

struct GeometryCase {
  const char* name;
  int setup;  // BIOS mode, or -1 for the reader's 80x30 switch from mode 3
  int width, height;
  double refresh_hz;
};

TEST_F(VgaTimingTest, GeometryAndRefreshFollowTheRegisters) {
  const GeometryCase cases[] = {
      {"mode 3", 0x03, 720, 400, 70.087},
      {"mode 12h", 0x12, 640, 480, 59.940},
      {"mode 13h", 0x13, 640, 400, 70.086},
      {"80x30", -1, 640, 480, 59.940},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bios(0x0003);
    if (c.setup >= 0)
      bios(std::uint16_t(c.setup));
    else
      switch_to_80x30();
    EXPECT_EQ(vga.width(), c.width);
    EXPECT_EQ(vga.height(), c.height);
    EXPECT_NEAR(vga.refresh_hz(), c.refresh_hz, 0.001);
    const Frame f = frame();
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.pixels.size(), std::size_t(c.width) * std::size_t(c.height));
    EXPECT_NEAR(f.refresh_hz, c.refresh_hz, 0.001);
  }
}

TEST_F(VgaTimingTest, TheSwitchTo80x30ProducesTheExpectedRegisterValues) {
  switch_to_80x30();
  EXPECT_EQ(m.in8(0x3CC), 0xE3);
  EXPECT_EQ(seq_read(0x01) & 0x01, 0x01);
  EXPECT_TRUE(crtc_read(0x11) & 0x80);  // protection back on after the table
}

// Waits as the reader's frame_wait does: out of retrace, then into it.
Picos wait_for_retrace_start(Machine& m) {
  m.poll_port(0x3DA, 0x08, 0x00);
  m.poll_port(0x3DA, 0x08, 0x08);
  return m.now();
}

TEST_F(VgaTimingTest, RetraceStartsComeOneFrameApartAndLastTheirLines) {
  struct Case {
    const char* name;
    int setup;
    double frame_us, retrace_us;
  };
  const Case cases[] = {
      {"mode 3", 0x03, 900.0 * 449 / 28.322, 2 * 900.0 / 28.322},
      {"80x30", -1, 800.0 * 525 / 25.175, 2 * 800.0 / 25.175},
      {"mode 13h", 0x13, 800.0 * 449 / 25.175, 2 * 800.0 / 25.175},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bios(0x0003);
    if (c.setup >= 0)
      bios(std::uint16_t(c.setup));
    else
      switch_to_80x30();
    const Picos first = wait_for_retrace_start(m);
    const Picos second = wait_for_retrace_start(m);
    // A poll costs one port access of machine time: a few microseconds of slack.
    EXPECT_NEAR(double(second - first) / kPicosPerMicro, c.frame_us, 3.0);
    m.poll_port(0x3DA, 0x08, 0x00);
    EXPECT_NEAR(double(m.now() - second) / kPicosPerMicro, c.retrace_us, 3.0);
  }
}

TEST_F(VgaTimingTest, AWaitEnteredDuringRetraceWaitsForTheNextOne) {
  const Picos start = wait_for_retrace_start(m);
  m.idle_until(start + 20 * kPicosPerMicro);  // still inside the 63 us retrace
  ASSERT_TRUE(m.in8(0x3DA) & 0x08);
  const Picos next = wait_for_retrace_start(m);
  EXPECT_NEAR(double(next - start) / kPicosPerMicro, 900.0 * 449 / 28.322, 3.0);
}

TEST_F(VgaTimingTest, DisplayDisabledBitFollowsTheBeam) {
  const Picos retrace = wait_for_retrace_start(m);
  EXPECT_EQ(m.in8(0x3DA) & 0x09, 0x09);  // below the display area, in retrace
  // The next frame's first line begins after the remaining lines of this one:
  // mode 3 retrace starts at line 412 of 449.
  const double line_ps = 900.0 / 28.322e6 * 1e12;
  m.idle_until(retrace + Picos(37 * line_ps) + Picos(line_ps / 10));
  EXPECT_EQ(m.in8(0x3DA) & 0x09, 0x00);  // early in line 0: shown
  m.idle_until(m.now() + Picos(line_ps * 0.7));
  EXPECT_EQ(m.in8(0x3DA) & 0x09, 0x01);  // horizontal blanking of line 0
}

// A poll lets time jump to the next vertical edge only (stepping through
// every line's blanking would cost a poll per half line while a frame_wait
// waits), so a wait on bit 0 may see the next frame's edge instead of the
// next line's; what matters is that it always ends.
TEST_F(VgaTimingTest, PollingTheDisplayDisabledBitAlwaysEnds) {
  // Start from each part of the frame: in the display, in vertical
  // blanking before retrace, in retrace.
  const double frame_us = 900.0 * 449 / 28.322;
  for (const double offset_us : {0.0, 5'000.0, 12'900.0, 13'100.0, 14'000.0}) {
    SCOPED_TRACE(offset_us);
    const Picos start = wait_for_retrace_start(m);
    m.idle_until(start + Picos(offset_us * double(kPicosPerMicro)));
    const Picos before = m.now();
    m.poll_port(0x3DA, 0x01, 0x00);
    m.poll_port(0x3DA, 0x01, 0x01);
    m.poll_port(0x3DA, 0x01, 0x00);
    EXPECT_LT(double(m.now() - before) / kPicosPerMicro, 2 * frame_us + 10.0);
  }
}

TEST_F(VgaTimingTest, ListenerRunsOncePerRetraceAtItsStart) {
  std::vector<Picos> calls;
  vga.set_retrace_listener([&] { calls.push_back(m.now()); });
  const std::uint64_t before = vga.retrace_count();
  m.idle_until(kPicosPerSecond);
  EXPECT_EQ(calls.size(), 70u);  // 70.087 Hz, the first retrace 13 ms in
  EXPECT_EQ(vga.retrace_count() - before, 70u);
  for (std::size_t i = 1; i < calls.size(); ++i)
    EXPECT_NEAR(double(calls[i] - calls[i - 1]) / kPicosPerMicro, 900.0 * 449 / 28.322, 0.01);
}

TEST_F(VgaTimingTest, RetracesFollowATimingChangeMidRun) {
  int calls = 0;
  vga.set_retrace_listener([&] { ++calls; });
  m.idle_until(kPicosPerSecond / 2);
  switch_to_80x30();
  calls = 0;
  m.idle_until(m.now() + 10 * kPicosPerSecond);
  EXPECT_NEAR(calls, 599.4, 1.0);
}

TEST_F(VgaTimingTest, ListenerThatEndsTheRunLeavesTheAdapterConsistent) {
  vga.set_retrace_listener([] { throw RunAborted{"frame limit", 2}; });
  EXPECT_THROW(m.idle_until(kPicosPerSecond), RunAborted);
  const std::uint64_t count = vga.retrace_count();
  EXPECT_EQ(count, 1u);
  EXPECT_GT(vga.next_event(), m.now());
  vga.set_retrace_listener(nullptr);
  m.idle_until(kPicosPerSecond);
  EXPECT_EQ(vga.retrace_count(), 70u);
}

}  // namespace
}  // namespace kelvo::platform::testing
