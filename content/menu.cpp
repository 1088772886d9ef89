// The reader state's operations behind Enter, Up, Down and F1 to F12, and the
// three-row article menu in the bottom bar.
#include <algorithm>

#include "content/content.h"
#include "content/text_screen.h"

namespace kelvo {

namespace {
constexpr int kMenuFirstRow = 27;
constexpr int kMenuColumn = 20;
constexpr std::size_t kMenuCells = 43;         // screen columns 20..62
constexpr std::size_t kMenuTitleCell = 4;      // cells 4..42: 39 title cells
constexpr std::uint8_t kMenuAttribute = 0x19;  // rows above and below the selection
constexpr std::uint8_t kSelectedAttribute = 0x9F;

using MenuRow = std::array<std::uint8_t, kMenuCells * 2>;

MenuRow blank_row(std::uint8_t attribute) {
  MenuRow row;
  for (std::size_t c = 0; c < kMenuCells; ++c) {
    row[2 * c] = 0x20;
    row[2 * c + 1] = attribute;
  }
  return row;
}

// Cell 1-2 the entry number with a leading zero, cell 4 on its title. A
// 40-character title has one cell too few: its first 39 characters are shown.
void put_entry(MenuRow& row, std::uint16_t index, const archive::ArticleEntry& e) {
  row[2 * 1] = std::uint8_t('0' + index / 10 % 10);
  row[2 * 2] = std::uint8_t('0' + index % 10);
  const auto title = e.title_text();
  const std::size_t shown = std::min(title.size(), kMenuCells - kMenuTitleCell);
  for (std::size_t k = 0; k < shown; ++k) row[2 * (kMenuTitleCell + k)] = title[k];
}
}  // namespace

void Content::start_reading() {
  reader.selected_entry = 0;
  reader.loaded_entry = 0;
  reader.current_page = 0;
  draw_menu();
  load_entry();
  draw_title_bar();
  clock_.set_background_tick(0);
  next_page();
}

void Content::open_selected_entry() {
  if (reader.selected_entry == reader.loaded_entry) return;  // the open article stays on its page
  reader.loaded_entry = reader.selected_entry;
  reader.current_page = 0;
  clock_.set_background_tick(1);
  load_entry();
  draw_title_bar();
  clock_.set_background_tick(0);
  // An entry of no pages stops here: its title is up, and the previous
  // article's page and counter digits stay on screen.
  next_page();
}

void Content::select_previous_entry() {
  if (reader.selected_entry == 0) return;
  --reader.selected_entry;
  draw_menu();
}

void Content::select_next_entry() {
  if (reader.selected_entry >= reader.last_entry_index) return;
  ++reader.selected_entry;
  draw_menu();
}

void Content::go_to_page(std::uint16_t n) {
  if (n == 0 || n == reader.current_page) return;
  if (n < reader.current_page) {
    // previous_page counts down to n and slides straight from the page on screen.
    reader.current_page = std::uint16_t(n + 1);
    previous_page();
    return;
  }
  if (n > loaded_page_count()) return;
  reader.current_page = std::uint16_t(n - 1);
  next_page();
}

void Content::draw_menu() {
  const std::uint16_t selected = reader.selected_entry;
  MenuRow above = blank_row(kMenuAttribute);
  MenuRow middle = blank_row(kSelectedAttribute);
  MenuRow below = blank_row(kMenuAttribute);
  if (selected != 0) put_entry(above, std::uint16_t(selected - 1), entry(std::uint16_t(selected - 1)));
  put_entry(middle, selected, entry(selected));
  if (selected < reader.last_entry_index) put_entry(below, std::uint16_t(selected + 1), entry(std::uint16_t(selected + 1)));
  TextScreen s = screen();
  s.put_cells(kMenuFirstRow, kMenuColumn, above);
  s.put_cells(kMenuFirstRow + 1, kMenuColumn, middle);
  s.put_cells(kMenuFirstRow + 2, kMenuColumn, below);
}

}  // namespace kelvo
