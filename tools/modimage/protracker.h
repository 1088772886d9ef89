// The ProTracker converter: reads a .mod (M.K., M!K!, FLT4, 4CHN to 8CHN)
// into a Song for the module image. Samples become unsigned 8-bit, finetunes
// become the C-2 rates of the finetune list, loops are counted in bytes,
// effects become commands. An effect that has no command is reported with its
// position, never dropped in silence.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/modimage/byte_reader.h"
#include "tools/modimage/song.h"

namespace kelvo::modimage {

// One line of the effect table, shown by `kelvo-make module --help`.
struct EffectMapping {
  const char* effect;   // "Axy"
  const char* name;
  const char* command;  // "82h volume slide (+x or -y)" or "none"
};
std::span<const EffectMapping> effect_table();

// Something the module image cannot say as the .mod said it.
struct ConversionNote {
  int position = -1;  // first song position that plays the pattern (-1: not played)
  int pattern = -1;
  int row = -1;
  int channel = -1;   // 0-based
  std::string what;
  int times = 1;      // the same note in the same pattern; row and channel are the first one's
  std::string to_string() const;
};

struct Conversion {
  Song song;
  std::vector<ConversionNote> notes;
};

// The C-2 rate for a ProTracker finetune nibble (0 to 7, 8 to 15 = -8 to -1).
std::uint16_t finetune_rate_hz(int finetune_nibble);

// The note number (C-2, period 428, is 60) nearest to an Amiga period; -1 for 0.
int period_to_note(int period);

// Throws FormatError for a file that is not a module this converter reads or
// that ends before its patterns do.
Conversion convert_protracker(std::span<const std::uint8_t> mod);

}  // namespace kelvo::modimage
