#include "display/display.h"

#include "data/custom_font.h"
#include "shell/memory_map.h"
#include "shell/program.h"

namespace kelvo {

Display::Display(Program& program) : p_(program) {
  // The CustomFont is part of the load image: it lies in conventional memory
  // from the moment the program is loaded.
  p_.m.write_block(platform::FarPtr{0, memory_map::kCustomFontSegment}, data::custom_font());
}

}  // namespace kelvo
