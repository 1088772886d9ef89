// The keyboard controller (ports 60h, 61h, IRQ 1) and the BIOS keyboard services (vector 09h, int 16h).
#pragma once

#include "platform/machine.h"

namespace kelvo::platform {

struct PcOptions;

class Keyboard {
 public:
  Keyboard(Machine& machine, const PcOptions& options);

 private:
  Machine& m_;
};

}  // namespace kelvo::platform
