// The whole emulated PC: the processor's machine and every device on it,
// booted to a DOS prompt in BIOS text mode 3.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/cmos.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pit.h"
#include "platform/sound/sound_hardware.h"
#include "platform/vga/vga.h"

namespace kelvo::platform {

struct PcOptions {
  Clock::Mode clock_mode = Clock::Mode::Virtual;
  bool scroll_lock = false;                       // lock state of the key at boot
  std::optional<std::array<int, 3>> clock_hms;    // --clock HH:MM:SS; none: host local time
  std::string host_dir = ".";                     // DOS's current directory on the host
  std::string command_line = "kelvo17";           // what the DOS prompt shows was typed
  std::string command_tail;                       // the program's arguments, as DOS passes them
  SoundOptions sound;                             // which card sits in the machine
};

class PC {
 public:
  explicit PC(const PcOptions& options = {});
  PC(const PC&) = delete;
  PC& operator=(const PC&) = delete;

  Machine machine;
  Vga vga;
  Pit pit;
  Keyboard keyboard;
  Cmos cmos;
  Dos dos;
  SoundHardware sound;
};

}  // namespace kelvo::platform
