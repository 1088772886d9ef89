// The reader's built-in song: a module image compiled at build time by songc
// from the notation in magazine/music/. Its first byte lies on a 16-byte
// boundary; its pointers are module-relative until the reader relocates its
// copy in the emulated memory.
#pragma once

#include <cstdint>
#include <span>

namespace kelvo::data {

std::span<const std::uint8_t> builtin_module_image();

}  // namespace kelvo::data
