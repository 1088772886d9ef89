// PNG files of scanned-out frames: screenshots, and golden images read back
// for comparison. 8-bit RGB; alpha is dropped on writing and set to FFh on
// reading (frames are opaque).
#pragma once

#include <string>

#include "platform/vga/frame.h"

namespace kelvo::platform {

// Throws std::runtime_error when the file cannot be written.
void write_png(const std::string& path, const Frame& frame);
// Reads any PNG libpng understands (palette, grey, 16-bit, alpha are
// converted). refresh_hz is 0. Throws std::runtime_error on a missing or
// damaged file.
Frame read_png(const std::string& path);

}  // namespace kelvo::platform
