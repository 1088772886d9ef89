#include "tools/toolkit/stop_signals.h"

#include <atomic>

namespace kelvo::toolkit {
namespace {

// A signal handler can reach nothing but static storage: the one flag it
// sets lives here, read only through StopSignals.
std::atomic<bool> g_stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler must not take a lock");

extern "C" void on_stop_signal(int) { g_stop_requested.store(true, std::memory_order_relaxed); }

}  // namespace

StopSignals::StopSignals() {
  g_stop_requested.store(false);
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_RESTART;  // the second signal finds the default: the end
  sigaction(SIGINT, &sa, &previous_int_);
  sigaction(SIGTERM, &sa, &previous_term_);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &previous_int_, nullptr);
  sigaction(SIGTERM, &previous_term_, nullptr);
}

bool StopSignals::requested() const { return g_stop_requested.load(std::memory_order_relaxed); }

}  // namespace kelvo::toolkit
