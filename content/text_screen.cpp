/*
 * Copies one FrameScreen cell back onto the TextScreen.
 */
#include "content/text_screen.h"

#include "content/page_image.h"

namespace kelvo {

void TextScreen::restore_from_frame(int row, int column) {
  const std::size_t at = std::size_t(row * kColumns + column) * 2;
  // Positions past the template's last cell leave the screen untouched.
  if (at + 1 >= frame_.size()) return;
  put(row, column, frame_[at], stored_to_screen(frame_[at + 1]));
}

}  // namespace kelvo
