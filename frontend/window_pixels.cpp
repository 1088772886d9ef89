#include "frontend/window_pixels.h"

#include <algorithm>
#include <cstring>

namespace kelvo::frontend {

namespace {

// One row of n source pixels, each repeated `factor` times. Pixels move by
// memcpy, which the compiler turns into plain loads and stores: the target
// is the window's bytes, whatever type they were allocated as.
template <std::size_t kBytes>
void enlarge_row(const std::uint8_t* src, int n, int factor, std::uint8_t* dst) {
  if (factor == 1) {
    std::memcpy(dst, src, std::size_t(n) * kBytes);
    return;
  }
  for (int i = 0; i < n; ++i, src += kBytes)
    for (int k = 0; k < factor; ++k, dst += kBytes) std::memcpy(dst, src, kBytes);
}

}  // namespace

std::vector<PixelRect> changed_areas(std::span<const std::uint32_t> before, std::span<const std::uint32_t> now,
                                     int width, int height) {
  std::vector<PixelRect> areas;
  PixelRect* open = nullptr;  // the run the previous row belongs to
  for (int y = 0; y < height; ++y) {
    const std::size_t row = std::size_t(y) * std::size_t(width);
    const auto a = before.subspan(row, std::size_t(width));
    const auto b = now.subspan(row, std::size_t(width));
    // Most rows are the same: memcmp says so many pixels at a time.
    if (std::memcmp(a.data(), b.data(), a.size_bytes()) == 0) {
      open = nullptr;
      continue;
    }
    const auto first = std::mismatch(a.begin(), a.end(), b.begin());
    const auto last = std::mismatch(a.rbegin(), a.rend(), b.rbegin());
    const int x0 = int(first.first - a.begin());
    const int x1 = width - int(last.first - a.rbegin());  // one past the last changed column
    if (open) {
      const int right = std::max(open->x + open->w, x1);
      open->x = std::min(open->x, x0);
      open->w = right - open->x;
      ++open->h;
    } else {
      areas.push_back(PixelRect{x0, y, x1 - x0, 1});
      open = &areas.back();
    }
  }
  return areas;
}

PixelRect draw_enlarged(const platform::Frame& frame, const PixelRect& area, int fx, int fy, int at_x, int at_y,
                        const PixelTarget& target, const PixelConvert& convert) {
  const int bpp = target.bytes_per_pixel;
  const PixelRect drawn{at_x + area.x * fx, at_y + area.y * fy, area.w * fx, area.h * fy};
  std::vector<std::uint8_t> converted(convert ? std::size_t(area.w) * std::size_t(bpp) : 0);
  const std::size_t row_bytes = std::size_t(drawn.w) * std::size_t(bpp);
  for (int y = 0; y < area.h; ++y) {
    const std::uint32_t* src = frame.pixels.data() + std::size_t(area.y + y) * std::size_t(frame.width) + area.x;
    const std::uint8_t* row = reinterpret_cast<const std::uint8_t*>(src);
    if (convert) {
      convert(src, area.w, converted.data());
      row = converted.data();
    }
    std::uint8_t* dst = target.pixels + std::ptrdiff_t(drawn.y + y * fy) * target.pitch + std::ptrdiff_t(drawn.x) * bpp;
    switch (bpp) {
      case 4: enlarge_row<4>(row, area.w, fx, dst); break;
      case 3: enlarge_row<3>(row, area.w, fx, dst); break;
      case 2: enlarge_row<2>(row, area.w, fx, dst); break;
      default: enlarge_row<1>(row, area.w, fx, dst); break;
    }
    // The other rows of the block are the same row again.
    for (int k = 1; k < fy; ++k) std::memcpy(dst + std::ptrdiff_t(k) * target.pitch, dst, row_bytes);
  }
  return drawn;
}

}  // namespace kelvo::frontend
