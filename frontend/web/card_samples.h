// The card's output bytes as the Web Audio API takes them: 32-bit floats,
// two channels interleaved. The page resamples to the device's rate.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/sound/card_output.h"

namespace kelvo::frontend::web {

// Appends `bytes` (whole frames of `format`) to `out` as left, right pairs in
// [-1, 1): 8-bit samples are unsigned around 80h, 16-bit signed little-endian;
// a mono frame goes to both channels.
void append_stereo_floats(const platform::CardFormat& format, std::span<const std::uint8_t> bytes,
                          std::vector<float>& out);

}  // namespace kelvo::frontend::web
