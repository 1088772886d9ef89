#include "platform/sound/sound_hardware.h"

namespace kelvo::platform {

SoundHardware::SoundHardware(Machine& machine, const SoundOptions& options) : m_(machine) { (void)options; }

}  // namespace kelvo::platform
