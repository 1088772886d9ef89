#include "platform/pc.h"

namespace kelvo::platform {

PC::PC(const PcOptions& options)
    : machine(options.clock_mode),
      vga(machine),
      pit(machine, options),
      keyboard(machine, options),
      cmos(machine, options),
      dos(machine, options),
      sound(machine, options.sound) {}

}  // namespace kelvo::platform
