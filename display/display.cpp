#include "display/display.h"

#include "data/custom_font.h"
#include "program/memory_map.h"

namespace kelvo {

Display::Display(platform::Machine& m, FrameClock& clock, KeyReader& keys, const PictureSource& pictures)
    : m_(m), clock_(clock), keys_(keys), pictures_(pictures) {
  // The CustomFont is part of the load image: it lies in conventional memory
  // from the moment the program is loaded.
  m_.write_block(platform::FarPtr{0, memory_map::kCustomFontSegment}, data::custom_font());
}

}  // namespace kelvo
