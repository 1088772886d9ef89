// What the host chooses about the emulated PC before it boots.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/sound/sound_hardware.h"

namespace kelvo::platform {

struct PcOptions {
  Clock::Mode clock_mode = Clock::Mode::Virtual;
  bool scroll_lock = false;                       // lock state of the key at boot
  std::optional<std::array<int, 3>> clock_hms;    // --clock HH:MM:SS; none: host local time
  bool clock_still = false;                       // the CMOS clock stands at its boot time
  std::string host_dir = ".";                     // DOS's current directory on the host
  std::string command_line = "kelvo17";           // what the DOS prompt shows was typed
  std::string command_tail;                       // the program's arguments, as DOS passes them
  std::vector<std::string> environment;           // "NAME=value" set beside COMSPEC, PATH and PROMPT (ULTRASND=...)
  SoundOptions sound;                             // which card sits in the machine
};

}  // namespace kelvo::platform
