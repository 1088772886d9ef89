// Frames resized for files: the recorder's fixed size, and the 4:3 picture a
// VGA monitor made of every mode (--aspect).
//
// The monitor showed 720x400 text and 640x400 graphics on the same 4:3 tube
// as 640x480, so their scanned pixels are not square. The 4:3 picture of a
// w x h frame keeps every scanned column: its width is w times the smallest
// whole factor that reaches 640 (320 doubles to 640, 360 to 720), its height
// three quarters of that width; the frame is scaled to it by nearest
// neighbour, so 720x400 becomes 720x540, 640x400 and 320x200 become 640x480,
// and 640x480 stays as it is.
#pragma once

#include "platform/vga/frame.h"

namespace kelvo::frontend {

struct FrameSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// The narrowest 4:3 picture a file gets: VGA's 640x480.
inline constexpr int kFourThirdsMinWidth = 640;

// The 4:3 picture's size for a scanned width x height frame.
FrameSize four_thirds_size(int width, int height);

// The frame at width x height, nearest neighbour: source pixel
// (x * frame.width / width, y * frame.height / height).
platform::Frame fit_frame(const platform::Frame& frame, int width, int height);

// The frame at its 4:3 size; a frame already 4:3 comes back unchanged.
platform::Frame four_thirds_frame(const platform::Frame& frame);

// How a saved picture is shaped: as scanned, or at its 4:3 size (--aspect).
enum class PictureShape { Scanned, FourThirds };
platform::Frame shaped_frame(const platform::Frame& frame, PictureShape shape);

}  // namespace kelvo::frontend
