// kelvo-make's access to the host's files. Output is written to a temporary
// file in the target's directory and renamed over it at the end, so a
// failing command never leaves a half-written file behind.
#pragma once

#include <filesystem>
#include <string>

#include "tools/kelvo-make/le_bytes.h"

namespace kelvo::make {

// The whole file; a MakeError naming it when it cannot be read.
Bytes read_host_file(const std::filesystem::path& path);

// Writes `data` as `path`, all or nothing.
void write_host_file(const std::filesystem::path& path, std::span<const std::uint8_t> data);

}  // namespace kelvo::make
