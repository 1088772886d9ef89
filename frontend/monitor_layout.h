// Where a scanned VGA frame lands on the host's screen.
//
// A VGA monitor shows every mode on the same 4:3 tube: 720x400 text and
// 640x400 graphics are stretched vertically, 640x480 is shown square. The
// window keeps that picture and scales it by whole factors, so pixels stay
// crisp: the frame is first enlarged by whole factors in each direction
// (nearest neighbour) to the smallest size that covers the picture, then
// scaled once, smoothly, to the picture's size. A 640x480 frame needs no
// smooth step at all; a 400-line frame gets a slight vertical blend only.
#pragma once

namespace kelvo::frontend {

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct MonitorLayout {
  PixelRect picture;   // in window pixels, centred
  int prescale_w = 0;  // the whole-factor enlargement of the frame
  int prescale_h = 0;
  int scale = 0;  // the whole factor, 0 when the window is smaller than 1x
};

// The 4:3 picture of a frame_w-wide frame at whole factor `scale`.
PixelRect picture_at_scale(int frame_w, int scale);

// The largest whole-factor picture that fits the window; a window smaller
// than the 1x picture gets the largest 4:3 picture that fits.
MonitorLayout layout_monitor(int frame_w, int frame_h, int window_w, int window_h);

}  // namespace kelvo::frontend
