#include "content/transition.h"

#include <algorithm>

namespace kelvo {

SlideWindows slide_windows(bool forward, bool fades_off) {
  SlideWindows s;
  // Forward: w runs 0 -> 80 and the slide ends after the frame at 80.
  // Backward: w runs 79 -> 0 (not from 80: the first frame already shows one
  // column of the new page); the last step takes w below 0 and ends it.
  int w = forward ? 0 : 79;
  std::size_t step = 0;
  for (;;) {
    s.w[s.frames++] = std::uint8_t(w);
    if (forward && w == 80) break;
    const int delta = fades_off ? (forward ? 80 : 79) : (step < slide_steps.size() ? slide_steps[step++] : 80);
    w = forward ? w + delta : w - delta;
    if (forward ? w > 80 : w < 0) break;
  }
  return s;
}

TransitionBuffer::TransitionBuffer() {
  // Blank until the first slide: spaces in black on black.
  for (std::size_t i = 0; i < cells_.size(); i += 2) {
    cells_[i] = 0x20;
    cells_[i + 1] = 0x00;
  }
}

void TransitionBuffer::put(const PageImage& page, std::size_t first_cell) {
  const std::size_t row_bytes = kPageColumns * 2;
  for (std::size_t r = 0; r < kPageRows; ++r)
    std::copy_n(page.begin() + std::ptrdiff_t(r * row_bytes), row_bytes,
                cells_.begin() + std::ptrdiff_t((r * kRowCells + first_cell) * 2));
}

void TransitionBuffer::copy_right_to_left() {
  const std::size_t half = kPageColumns * 2;
  for (std::size_t r = 0; r < kPageRows; ++r) {
    auto row = cells_.begin() + std::ptrdiff_t(r * kRowCells * 2);
    std::copy_n(row + std::ptrdiff_t(half), half, row);
  }
}

void TransitionBuffer::copy_left_to_right() {
  const std::size_t half = kPageColumns * 2;
  for (std::size_t r = 0; r < kPageRows; ++r) {
    auto row = cells_.begin() + std::ptrdiff_t(r * kRowCells * 2);
    std::copy_n(row, half, row + std::ptrdiff_t(half));
  }
}

void TransitionBuffer::window(std::size_t w, std::span<std::uint8_t, kWindowBytes> out) const {
  w = std::min<std::size_t>(w, kPageColumns);
  const std::size_t row_bytes = kPageColumns * 2;
  for (std::size_t r = 0; r < kPageRows; ++r)
    std::copy_n(cells_.begin() + std::ptrdiff_t((r * kRowCells + w) * 2), row_bytes,
                out.begin() + std::ptrdiff_t(r * row_bytes));
}

}  // namespace kelvo
