// SIGINT and SIGTERM ask a tool to stop and keep what it wrote, even when
// the process inherited them ignored; the previous handlers come back.
#include "tools/toolkit/stop_signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace kelvo::toolkit {
namespace {

TEST(StopSignals, EachSignalIsARequestEvenWhenItWasIgnoredAtStart) {
  for (int sig : {SIGINT, SIGTERM}) {
    for (bool ignored : {false, true}) {
      struct sigaction before {};
      sigaction(sig, nullptr, &before);
      if (ignored) std::signal(sig, SIG_IGN);  // a background job's SIGINT
      {
        StopSignals stop;
        EXPECT_FALSE(stop.requested());
        std::raise(sig);  // the process goes on
        EXPECT_TRUE(stop.requested()) << sig << (ignored ? " ignored at start" : "");
      }
      struct sigaction after {};
      sigaction(sig, nullptr, &after);
      EXPECT_EQ(after.sa_handler, ignored ? SIG_IGN : before.sa_handler) << "the inherited handler is back";
      sigaction(sig, &before, nullptr);
    }
  }
}

TEST(StopSignals, ASecondSignalEndsTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        StopSignals stop;
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        std::exit(0);
      },
      testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace kelvo::toolkit
