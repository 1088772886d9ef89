#include "frontend/frame_fit.h"

#include <cstdint>

namespace kelvo::frontend {

FrameSize four_thirds_size(int width, int height) {
  if (width <= 0 || height <= 0) return FrameSize{width, height};
  const int factor = (kFourThirdsMinWidth + width - 1) / width;  // 1 for 640 and wider
  const int w = width * factor;
  // Rounded, as a monitor's picture has no fractional lines.
  return FrameSize{w, (w * 3 + 2) / 4};
}

platform::Frame fit_frame(const platform::Frame& frame, int width, int height) {
  platform::Frame out;
  out.width = width;
  out.height = height;
  out.refresh_hz = frame.refresh_hz;
  out.pixels.resize(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    const int sy = int(std::int64_t(y) * frame.height / height);
    for (int x = 0; x < width; ++x)
      out.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
          frame.at(int(std::int64_t(x) * frame.width / width), sy);
  }
  return out;
}

platform::Frame four_thirds_frame(const platform::Frame& frame) {
  const FrameSize size = four_thirds_size(frame.width, frame.height);
  if (size.width == frame.width && size.height == frame.height) return frame;
  // Whole-factor replication and then nearest neighbour to the 4:3 height
  // pick the same source pixels as one nearest-neighbour step does.
  return fit_frame(frame, size.width, size.height);
}

platform::Frame shaped_frame(const platform::Frame& frame, PictureShape shape) {
  return shape == PictureShape::FourThirds ? four_thirds_frame(frame) : frame;
}

}  // namespace kelvo::frontend
