// The CMOS real-time clock (ports 70h, 71h).
#pragma once

#include "platform/machine.h"

namespace kelvo::platform {

struct PcOptions;

class Cmos {
 public:
  Cmos(Machine& machine, const PcOptions& options);

 private:
  Machine& m_;
};

}  // namespace kelvo::platform
