// The sound card in the machine (or none) and the sound kits' operations.
#pragma once

#include "platform/machine.h"

namespace kelvo::platform {

struct SoundOptions {};

class SoundHardware {
 public:
  SoundHardware(Machine& machine, const SoundOptions& options);

 private:
  Machine& m_;
};

}  // namespace kelvo::platform
