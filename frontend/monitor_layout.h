// Where a scanned VGA frame lands on the host's screen.
//
// A VGA monitor shows every mode on the same 4:3 tube: 720x400 text and
// 640x400 graphics are stretched vertically, 640x480 is shown square. The
// window keeps that picture and scales it by whole factors, so pixels stay
// crisp: the frame is first enlarged by whole factors in each direction
// (nearest neighbour) to the smallest size that covers the picture, then
// scaled once, smoothly, to the picture's size. A 640x480 frame needs no
// smooth step at all; a 400-line frame gets a slight vertical blend only.
//
// Two fits: `integer` (the default) keeps the picture at a whole factor of
// the frame's width; `sharp` fills the window at 4:3 with the same two steps
// (whole factors nearest, then one linear step), as the crispest of today's
// emulator front ends do.
#pragma once

#include <optional>
#include <string_view>

namespace kelvo::frontend {

enum class Fit { Integer, Sharp };

// "integer" or "sharp".
std::optional<Fit> parse_fit(std::string_view name);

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

// Integer: the largest whole-factor picture that fits the window; a window
// smaller than the 1x picture gets the largest 4:3 picture that fits.
// Sharp: always the largest 4:3 picture that fits.
MonitorLayout layout_monitor(int frame_w, int frame_h, int window_w, int window_h, Fit fit = Fit::Integer);

// The reader's own picture: its 80x30 text mode and its pictures scan 640x480.
inline constexpr int kReaderFrameWidth = 640;

// The window's whole factor for the reader's 640x480 picture in a usable
// desktop area of usable_w x usable_h: the requested one (0: the largest that
// fits), never more than fits and never less than 1. `clamped` says a
// requested factor was too large for the area.
struct WindowScale {
  int scale = 1;
  bool clamped = false;
};
WindowScale choose_window_scale(int requested, int usable_w, int usable_h);

}  // namespace kelvo::frontend
