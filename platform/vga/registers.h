// Every register group of the VGA together: what the scan-out and the video
// BIOS read and write.
#pragma once

#include "platform/vga/attribute_controller.h"
#include "platform/vga/crtc.h"
#include "platform/vga/dac.h"
#include "platform/vga/graphics_controller.h"
#include "platform/vga/misc_output.h"
#include "platform/vga/sequencer.h"

namespace kelvo::platform {

struct VgaRegisters {
  MiscOutput misc;
  Sequencer seq;
  Crtc crtc;
  GraphicsController gc;
  AttributeController attr;
  Dac dac;
};

}  // namespace kelvo::platform
