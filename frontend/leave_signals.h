// SIGINT and SIGTERM as a request to leave: the window front end answers it
// by pressing Esc until the reader has gone through its own exit sequence.
//
// The first signal only sets a flag (all a signal handler may safely do);
// the handler then steps aside, so a second Ctrl+C ends the process at once,
// as the user asked twice.
#pragma once

#include <signal.h>

namespace kelvo::frontend {

class LeaveSignals {
 public:
  LeaveSignals();   // installs the handlers
  ~LeaveSignals();  // puts the previous handlers back
  LeaveSignals(const LeaveSignals&) = delete;
  LeaveSignals& operator=(const LeaveSignals&) = delete;

  bool requested() const;

 private:
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
};

}  // namespace kelvo::frontend
