// The VGA adapter: registers, 256 KB of display memory in four planes, the
// video BIOS (int 10h), and the scan-out that turns them into a picture.
#pragma once

#include "platform/machine.h"

namespace kelvo::platform {

class Vga {
 public:
  explicit Vga(Machine& machine);

 private:
  Machine& m_;
};

}  // namespace kelvo::platform
