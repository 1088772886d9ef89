// The DOS file services the reader uses on its own file, through int 21h.
// Each reports failure by the carry flag; these wrappers turn that into an
// empty result, so callers cannot mistake a failure for data.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/machine.h"

namespace kelvo::dos_file {

// 3Dh with AL = 0 (read access, compatibility mode). `name` points at an
// ASCIIZ file name in emulated memory. Result: the handle.
std::optional<std::uint16_t> open_for_reading(platform::Machine& m, platform::FarPtr name);

// 3Fh: read up to `count` bytes to `buffer`. Result: bytes delivered
// (never more than asked), or nothing when DOS reports an error.
std::optional<std::uint16_t> read(platform::Machine& m, std::uint16_t handle, platform::FarPtr buffer,
                                  std::uint16_t count);

// 42h: move the file pointer. `origin` is AL: 0 from the start of the file,
// 1 from the current position. Result: the new position.
enum class SeekFrom : std::uint8_t { Start = 0, Current = 1 };
std::optional<std::uint32_t> seek(platform::Machine& m, std::uint16_t handle, SeekFrom origin,
                                  std::uint32_t offset);

// 3Eh.
bool close(platform::Machine& m, std::uint16_t handle);

}  // namespace kelvo::dos_file
