#include "platform/pit.h"

#include "platform/pc.h"

namespace kelvo::platform {

Pit::Pit(Machine& machine, const PcOptions& options) : m_(machine) { (void)options; }

}  // namespace kelvo::platform
