#include "platform/keyboard.h"

#include "platform/pc.h"

namespace kelvo::platform {

Keyboard::Keyboard(Machine& machine, const PcOptions& options) : m_(machine) { (void)options; }

}  // namespace kelvo::platform
