#include "platform/dos.h"

#include "platform/pc.h"

namespace kelvo::platform {

Dos::Dos(Machine& machine, const PcOptions& options) : m_(machine) { (void)options; }

}  // namespace kelvo::platform
