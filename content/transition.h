// The page slide: the TransitionBuffer of two pages side by side, the easing
// table slide_steps, and the sequence of window positions a slide shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "content/page_image.h"

namespace kelvo {

// Step widths in cells: slow start, 3 cells a frame, slow end; they add up to 80.
inline constexpr std::array<std::uint8_t, 31> slide_steps = {1, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                                              3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 1, 1, 1};

// The window positions w of one slide, in the order its frames show them.
struct SlideWindows {
  std::array<std::uint8_t, 32> w{};
  std::size_t frames = 0;
  std::span<const std::uint8_t> shown() const { return {w.data(), frames}; }
};

// Forward: from 0 up to 80 (32 frames); backward: from 79 down to 0 (31
// frames). With fades off every slide is one jump: 0 then 80, or 79 then 0.
SlideWindows slide_windows(bool forward, bool fades_off);

// Two pages side by side, 25 rows of 160 cells; the window shows 80 of them.
class TransitionBuffer {
 public:
  static constexpr std::size_t kRowCells = 2 * kPageColumns;
  static constexpr std::size_t kWindowBytes = kPlaneBytes;  // 25 rows of 80 cells

  TransitionBuffer();

  // A page into the left half (cells 0..79 of each row) or the right (80..159).
  void put_left(const PageImage& page) { put(page, 0); }
  void put_right(const PageImage& page) { put(page, kPageColumns); }
  void copy_right_to_left();
  void copy_left_to_right();

  // Cells w..w+79 of each row, rows one after the other: the page area as it
  // should appear on the TextScreen for window w (0..80).
  void window(std::size_t w, std::span<std::uint8_t, kWindowBytes> out) const;

 private:
  void put(const PageImage& page, std::size_t first_cell);
  std::array<std::uint8_t, kPageRows * kRowCells * 2> cells_;
};

}  // namespace kelvo
