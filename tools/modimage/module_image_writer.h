// Lays a Song out as a module image: the 76-byte header, the instrument
// records, the track table, the position records, the de-duplicated tracks and
// the samples, with every pointer stored module-relative as segment:offset.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tools/modimage/song.h"

namespace kelvo::modimage {

struct SongError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The bytes of the module image; throws SongError for a song that the format
// cannot hold (too many instruments or positions, an event out of range, more
// than 1 MB of data).
std::vector<std::uint8_t> write_module_image(const Song& song);

}  // namespace kelvo::modimage
