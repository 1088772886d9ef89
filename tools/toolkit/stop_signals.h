// SIGINT and SIGTERM as a request to stop a long write (kelvo-make render):
// the tool finishes the file it is writing, so what was done is kept, and
// ends. A second signal ends the process at once, as the user asked twice.
#pragma once

#include <signal.h>

namespace kelvo::toolkit {

class StopSignals {
 public:
  StopSignals();   // installs the handlers, whatever was inherited
  ~StopSignals();  // puts the previous handlers back
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool requested() const;

 private:
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
};

}  // namespace kelvo::toolkit
