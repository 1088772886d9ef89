/*
 * Computes where a frame's 4:3 picture lands in a window and the whole-factor enlargement that
 * covers it before the smooth step, and picks the window's whole factor for the reader's 640-wide
 * picture.
 */
#include "frontend/monitor_layout.h"

#include <algorithm>

namespace kelvo::frontend {
namespace {

int ceil_div(int a, int b) {
  return (a + b - 1) / b;
}

// The tube's height for a picture w pixels wide.
int four_thirds_height(int w) {
  // Rounds to the nearest line: w=720 gives (2160+2)/4 = 540, w=1 gives 1.
  return (w * 3 + 2) / 4;
}

}  // namespace

PixelRect picture_at_scale(int frame_w, int scale) {
  return PixelRect{0, 0, frame_w * scale, four_thirds_height(frame_w * scale)};
}

std::optional<Fit> parse_fit(std::string_view name) {
  if (name == "integer") return Fit::Integer;
  if (name == "sharp") return Fit::Sharp;
  return std::nullopt;
}

WindowScale choose_window_scale(int requested, int usable_w, int usable_h) {
  const PixelRect one = picture_at_scale(kReaderFrameWidth, 1);
  const int fits = std::max(1, std::min(usable_w / one.w, usable_h / one.h));
  if (requested <= 0) return WindowScale{fits, false};
  if (requested > fits) return WindowScale{fits, true};
  return WindowScale{requested, false};
}

MonitorLayout layout_monitor(int frame_w, int frame_h, int window_w, int window_h, Fit fit) {
  MonitorLayout out;
  if (frame_w <= 0 || frame_h <= 0 || window_w <= 0 || window_h <= 0) return out;
  const int base_h = four_thirds_height(frame_w);
  // The factor is taken against the 4:3 height, not frame_h: a 720x400 frame in a 1600x1200 window
  // has base 540 and scale min(2, 2) = 2.
  out.scale = std::min(window_w / frame_w, window_h / base_h);
  int w, h;
  if (out.scale >= 1 && fit == Fit::Integer) {
    w = frame_w * out.scale;
    h = four_thirds_height(w);
  } else if (window_w * 3 <= window_h * 4) {
    w = window_w;
    h = std::max(1, four_thirds_height(w));
  } else {
    h = window_h;
    w = std::max(1, h * 4 / 3);
  }
  out.picture = PixelRect{(window_w - w) / 2, (window_h - h) / 2, w, h};
  // Rounding the factor up makes the prescale cover the picture: a 400-line frame under a 540-line
  // picture is enlarged to 800 lines, then reduced once.
  out.prescale_w = frame_w * std::max(1, ceil_div(w, frame_w));
  out.prescale_h = frame_h * std::max(1, ceil_div(h, frame_h));
  return out;
}

}  // namespace kelvo::frontend
