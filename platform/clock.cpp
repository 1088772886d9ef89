// Host door: the real-time mode reads and sleeps on the host's clock.
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace kelvo::platform {

namespace {
std::int64_t host_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

Clock::Clock(Mode mode) : mode_(mode), host_start_ns_(host_ns()) {}

Picos Clock::host_now() const { return Picos(host_ns() - host_start_ns_) * 1000; }

void Clock::wait_until(Picos t) {
  if (mode_ == Mode::Virtual) {
    if (t > virtual_now_) virtual_now_ = t;
    return;
  }
  const Picos n = now();
  if (t > n) std::this_thread::sleep_for(std::chrono::nanoseconds((t - n) / 1000));
}

}  // namespace kelvo::platform
