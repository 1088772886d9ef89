// The window's pacing of virtual machine time against a (here simulated)
// host clock.
#include "frontend/retrace_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvo::frontend {
namespace {

constexpr platform::Picos kMs = platform::kPicosPerMilli;

struct FakeHost {
  std::int64_t now_ns = 5'000'000'000;  // any start: machine time 0 is "now"
  std::vector<std::int64_t> sleeps;
  RetracePacer pacer{[this] { return now_ns; },
                     [this](std::int64_t ns) {
                       sleeps.push_back(ns);
                       now_ns += ns;
                     }};
  void work_ms(std::int64_t ms) { now_ns += ms * 1'000'000; }
};

TEST(RetracePacer, SleepsUntilTheRetracesMoment) {
  FakeHost host;
  host.work_ms(3);  // the frame's work took 3 ms of host time
  host.pacer.pace(16 * kMs);
  ASSERT_EQ(host.sleeps.size(), 1u);
  EXPECT_EQ(host.sleeps[0], 13'000'000);
  host.work_ms(1);
  host.pacer.pace(32 * kMs);  // the next retrace: back in step
  EXPECT_EQ(host.sleeps.back(), 15'000'000);
}

TEST(RetracePacer, ASlowFrameIsMadeUpByTheNext) {
  FakeHost host;
  host.work_ms(20);  // longer than a frame: no sleep
  host.pacer.pace(16 * kMs);
  EXPECT_TRUE(host.sleeps.empty());
  host.work_ms(2);  // 22 ms on the host, 32 on the machine
  host.pacer.pace(32 * kMs);
  ASSERT_EQ(host.sleeps.size(), 1u);
  EXPECT_EQ(host.sleeps[0], 10'000'000);
}

TEST(RetracePacer, AStallIsNotRacedThrough) {
  FakeHost host;
  host.work_ms(1000);  // the window was dragged for a second
  host.pacer.pace(16 * kMs);
  EXPECT_TRUE(host.sleeps.empty());
  // The machine carries on from the stall: the next frame is paced again,
  // not run flat out to catch up a second.
  host.pacer.pace(32 * kMs);
  ASSERT_EQ(host.sleeps.size(), 1u);
  EXPECT_EQ(host.sleeps[0], 16'000'000);
}

TEST(RetracePacer, LagWithinTheBoundIsCaughtUp) {
  FakeHost host;
  host.work_ms(200);  // behind, but less than the bound
  host.pacer.pace(16 * kMs);
  host.pacer.pace(32 * kMs);
  EXPECT_TRUE(host.sleeps.empty());  // still behind: frames run without sleeping
}

}  // namespace
}  // namespace kelvo::frontend
