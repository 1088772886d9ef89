#include "platform/cmos.h"

#include "platform/pc.h"

namespace kelvo::platform {

Cmos::Cmos(Machine& machine, const PcOptions& options) : m_(machine) { (void)options; }

}  // namespace kelvo::platform
