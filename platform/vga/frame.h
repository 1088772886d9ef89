// One scanned-out picture of the VGA, as a monitor would show its active
// area: width x height pixels, row-major, 0xAARRGGBB with alpha FFh.
#pragma once

#include <cstdint>
#include <vector>

namespace kelvo::platform {

struct Frame {
  int width = 0;
  int height = 0;
  double refresh_hz = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int x, int y) const {
    return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
  }
};

}  // namespace kelvo::platform
