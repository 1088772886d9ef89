/*
 * Compares machine time with host time since construction at each retrace. When the machine is
 * ahead, the host sleeps off the lead. When the host leads by more than kMaxLagNs, the origin
 * moves so that lag is forgotten. The clock and the sleep are injected, so tests can drive it with
 * fakes.
 */
#include "frontend/retrace_pacer.h"

#include <chrono>
#include <thread>
#include <utility>

namespace kelvo::frontend {

RetracePacer::RetracePacer(HostNanos host_now, SleepNanos sleep)
    : host_now_(std::move(host_now)), sleep_(std::move(sleep)), origin_ns_(host_now_()) {}

void RetracePacer::pace(platform::Picos machine_now) {
  const auto machine_ns = static_cast<std::int64_t>(machine_now / 1000);
  const std::int64_t host_ns = host_now_() - origin_ns_;
  if (machine_ns > host_ns) {
    sleep_(machine_ns - host_ns);
  } else if (host_ns - machine_ns > kMaxLagNs) {
    origin_ns_ += host_ns - machine_ns;
  }
}

std::int64_t RetracePacer::steady_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void RetracePacer::sleep_for(std::int64_t ns) {
  std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

}  // namespace kelvo::frontend
