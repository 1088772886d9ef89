// DOS's int 21h services, the program segment prefix and the files of the host's current directory.
#pragma once

#include "platform/machine.h"

namespace kelvo::platform {

struct PcOptions;

class Dos {
 public:
  Dos(Machine& machine, const PcOptions& options);

 private:
  Machine& m_;
};

}  // namespace kelvo::platform
