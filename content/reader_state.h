// ReaderState: the numbers that tie the menu, the loaded article and the page
// view together.
#pragma once

#include <cstdint>

namespace kelvo {

struct ReaderState {
  std::uint16_t selected_entry = 0;    // the menu's middle row, 0..last_entry_index
  std::uint16_t loaded_entry = 0;      // whose pages are in the PageStore, 0..last_entry_index
  std::uint16_t current_page = 0;      // 1..page count; 0 only between a load and its first slide
  std::uint16_t last_entry_index = 0;  // directory entries - 1, 0..98
};

}  // namespace kelvo
