// The emulated PC's names the kit works with. The kit is the program's own
// code: it reaches the cards through the machine's ports, memory and DMA
// controller, as the linked-in kit did on the real PC.
#pragma once

#include "platform/machine.h"
#include "platform/sound/card_output.h"

namespace kelvo::kit {

using platform::CardFormat;
using platform::FarPtr;
using platform::kPicosPerMicro;
using platform::kPicosPerMilli;
using platform::Machine;
using platform::Memory;
using platform::Picos;
using platform::Regs;
namespace layout = platform::layout;

}  // namespace kelvo::kit
