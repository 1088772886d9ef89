// Keeps a machine that runs on virtual time in step with the host's clock,
// one retrace at a time: the window front end's real time.
//
// Why not let machine time be host time? A vertical retrace lasts about two
// scan lines (some 64 us). Anything the host does outside a check point
// (presenting a frame takes milliseconds; the scheduler may wake a sleeper
// late) would then pass as machine time, and a program polling 3DAh for the
// retrace would miss it and wait for the next one, and the next. With
// virtual time the machine never loses a moment it did not spend; pacing at
// each retrace makes those moments line up with the host's: a frame's work
// runs, then the host sleeps until the retrace's moment comes.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/types.h"

namespace kelvo::frontend {

class RetracePacer {
 public:
  using HostNanos = std::function<std::int64_t()>;       // a monotonic host clock
  using SleepNanos = std::function<void(std::int64_t)>;  // sleeps that long

  // A machine that falls further behind the host than this (a stalled
  // window, a slow host) does not race to catch up: it carries on from now.
  static constexpr std::int64_t kMaxLagNs = 250'000'000;

  // Machine time 0 is the host's now.
  explicit RetracePacer(HostNanos host_now = steady_now, SleepNanos sleep = sleep_for);

  // Called at a retrace, at machine time `machine_now`: sleeps until the host
  // has reached the same moment.
  void pace(platform::Picos machine_now);

  static std::int64_t steady_now();
  static void sleep_for(std::int64_t ns);

 private:
  HostNanos host_now_;
  SleepNanos sleep_;
  std::int64_t origin_ns_;  // host time at machine time 0, moved on after a stall
};

}  // namespace kelvo::frontend
