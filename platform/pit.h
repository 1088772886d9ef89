// PIT channel 0 (ports 40h, 43h) and the BIOS timer handler (vector 08h, 18.2 Hz tick count).
#pragma once

#include "platform/machine.h"

namespace kelvo::platform {

struct PcOptions;

class Pit {
 public:
  Pit(Machine& machine, const PcOptions& options);

 private:
  Machine& m_;
};

}  // namespace kelvo::platform
