#include "platform/vga/vga.h"

namespace kelvo::platform {

Vga::Vga(Machine& machine) : m_(machine) {}

}  // namespace kelvo::platform
