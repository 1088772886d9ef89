// The ModuleImage: the song the reader carries, in the module player's
// in-memory form, placed at memory_map::kModuleSegment with the rest of the
// load image, and its relocation.
#pragma once

#include <cstdint>
#include <span>

#include "platform/machine.h"

namespace kelvo {

// The built-in song (generated at build time into data/).
std::span<const std::uint8_t> builtin_module_bytes();

// Why `image` cannot be a module image, or nullptr when its header could be
// one: long enough for the header, a kind byte that is not 0, 1 to 16
// channels, at least one position, and the instrument and position tables
// inside the image. What a player meets beyond that it bounds-checks itself.
// A ProTracker file (a .mod) is named as such.
const char* module_image_problem(std::span<const std::uint8_t> image);

// Copies `image` to segment:0000, as loading the program does. An image
// larger than `max_bytes` does not fit the load image: nothing is copied and
// the kind byte is 0, so the player refuses it. Returns the bytes placed.
std::uint32_t place_module(platform::Machine& m, std::uint16_t segment, std::span<const std::uint8_t> image,
                           std::uint32_t max_bytes);

// Adds `segment` to every stored segment word: the three header pointers,
// each instrument's sample pointer, each non-null track pointer of each
// position, and the first track-table-count entries of the TrackTable, each
// of these two only when its segment word is not 0. Every table is looked
// for from the stored, module-relative pointers and touched only where it
// lies inside the module's `extent_bytes`: a damaged module is relocated
// where it is whole.
void relocate_module(platform::Machine& m, std::uint16_t segment, std::uint32_t extent_bytes);

}  // namespace kelvo
