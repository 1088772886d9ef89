// SIGINT and SIGTERM only set the request to leave; the window front end
// answers it with Esc.
#include "frontend/leave_signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace kelvo::frontend {
namespace {

TEST(LeaveSignals, EachSignalIsARequestNotAnEnd) {
  for (int sig : {SIGINT, SIGTERM}) {
    LeaveSignals signals;
    EXPECT_FALSE(signals.requested());
    std::raise(sig);  // the process goes on
    EXPECT_TRUE(signals.requested()) << sig;
  }
}

TEST(LeaveSignals, PreviousHandlersComeBack) {
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  { LeaveSignals signals; }
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(before.sa_handler, after.sa_handler);
}

}  // namespace
}  // namespace kelvo::frontend
