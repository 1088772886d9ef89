// The frame drawn into a window's own pixels (SDL's window surface) where
// no GPU draws it: each frame pixel enlarged to a block of whole factors,
// nearest neighbour, and only the parts of the frame that changed, so a
// still page with a ticking clock costs the clock's digits, not the window.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "frontend/monitor_layout.h"
#include "platform/vga/frame.h"

namespace kelvo::frontend {

// Where `now` differs from `before`, two frames of width x height pixels:
// each run of consecutive changed rows, as wide as from the first to the
// last changed column in any of its rows. In frame pixels; empty when the
// two are the same.
std::vector<PixelRect> changed_areas(std::span<const std::uint32_t> before, std::span<const std::uint32_t> now,
                                     int width, int height);

// Rows of `pitch` bytes with pixels of `bytes_per_pixel` (1 to 4) bytes.
struct PixelTarget {
  std::uint8_t* pixels = nullptr;
  int pitch = 0;
  int bytes_per_pixel = 4;
};

// Turns `count` frame pixels (0xAARRGGBB) into the target's pixel format at
// `out`. Empty: the target takes the frame's 32-bit words as they are.
using PixelConvert = std::function<void(const std::uint32_t* argb, int count, std::uint8_t* out)>;

// Draws `area` of the frame into `target` with every frame pixel a block of
// fx x fy target pixels, the frame's top left corner at target pixel
// (at_x, at_y). Returns the target pixels drawn. The target must hold them.
PixelRect draw_enlarged(const platform::Frame& frame, const PixelRect& area, int fx, int fy, int at_x, int at_y,
                        const PixelTarget& target, const PixelConvert& convert = {});

}  // namespace kelvo::frontend
