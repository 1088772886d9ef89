#include "frontend/leave_signals.h"

#include <atomic>

namespace kelvo::frontend {
namespace {

// A signal handler can reach nothing but static storage, so the one flag it
// sets lives here; only LeaveSignals reads or resets it.
std::atomic<bool> g_leave_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler must not take a lock");

extern "C" void on_leave_signal(int) {
  g_leave_requested.store(true, std::memory_order_relaxed);
}

}  // namespace

LeaveSignals::LeaveSignals() {
  g_leave_requested.store(false);
  struct sigaction sa {};
  sa.sa_handler = on_leave_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &sa, &previous_int_);
  sigaction(SIGTERM, &sa, &previous_term_);
}

LeaveSignals::~LeaveSignals() {
  sigaction(SIGINT, &previous_int_, nullptr);
  sigaction(SIGTERM, &previous_term_, nullptr);
}

bool LeaveSignals::requested() const {
  return g_leave_requested.load(std::memory_order_relaxed);
}

}  // namespace kelvo::frontend
