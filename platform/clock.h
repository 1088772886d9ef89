// The machine clock: the one source of time for every emulated device.
//
// Virtual mode: time is a counter that moves only when the machine says so
// (each check point costs a little, a wait jumps to the moment it ends), so a
// run is the same frame for frame and sample for sample on any host.
// Real mode: time is the host's monotonic clock since the machine started;
// waits sleep on the host until the moment they end.
#pragma once

#include "platform/types.h"

namespace kelvo::platform {

class Clock {
 public:
  enum class Mode { Virtual, Real };

  explicit Clock(Mode mode = Mode::Virtual);

  Mode mode() const { return mode_; }
  // Inline: every check point asks.
  Picos now() const { return mode_ == Mode::Virtual ? virtual_now_ : host_now(); }

  // Spend dt of machine time (the cost of a check point). Real mode: no-op,
  // the host's time passes by itself.
  void spend(Picos dt) {
    if (mode_ == Mode::Virtual) virtual_now_ += dt;
  }

  // Let time pass until t. Virtual mode jumps there; real mode sleeps on the
  // host. Never moves time backwards.
  void wait_until(Picos t);

 private:
  Picos host_now() const;

  Mode mode_;
  Picos virtual_now_ = 0;
  std::int64_t host_start_ns_ = 0;
};

}  // namespace kelvo::platform
