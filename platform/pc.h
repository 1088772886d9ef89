// The whole emulated PC: the processor's machine and every device on it,
// booted to a DOS prompt in BIOS text mode 3.
//
// Each device installs its own BIOS or DOS handlers when it is built (int
// 08h/09h/16h by the timer and keyboard, int 10h by the VGA, int 20h/21h/23h
// by DOS); the boot then points every vector still empty at a BIOS IRET (an
// EOI and IRET for the hardware lines 08h-0Fh), and vector 00h at a handler
// that ends the run with MachineFault("divide error") where a real BIOS
// would hang.
#pragma once

#include "platform/cmos.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pc_options.h"
#include "platform/pit.h"
#include "platform/sound/sound_hardware.h"
#include "platform/vga/vga.h"

namespace kelvo::platform {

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

 private:
  // What the BIOS and DOS did before the program started: the vector table,
  // the BIOS data area, mode 3 and the DOS prompt the program was typed at.
  void boot(const PcOptions& options);
};

}  // namespace kelvo::platform
