// The page view: the title bar's three fields and the sliding page turns.
#include <array>

#include "content/content.h"
#include "content/text_screen.h"
#include "data/frame_screen.h"

namespace kelvo {

namespace {
constexpr int kTitleRow = 0;
constexpr std::uint8_t kBarAttribute = 0x2F;  // every cell the page view writes itself
constexpr std::uint8_t kBlank = 0x20;
constexpr int kTitleColumn = 2;
constexpr int kTitleFieldEnd = 72;
constexpr int kMarkerColumn = 44;
constexpr char kPictureMarker[] = "[SPACE] to view Picture";  // 23 characters, columns 45..67
constexpr int kCounterFirst = 72;
constexpr int kCounterLast = 78;
constexpr int kPageAreaRow = 1;
}  // namespace

TextScreen Content::screen() const { return TextScreen(m_, data::frame_screen()); }

void Content::next_page() {
  // Pages count from 1; at the last page, or for an entry of no pages, nothing moves or is
  // redrawn.
  if (reader.current_page >= loaded_page_count()) return;
  ++reader.current_page;
  draw_page_counter();
  draw_picture_marker();
  // The new page goes into the right half and the window slides over it; copying it back leaves
  // both halves holding the page on screen, where either next slide starts.
  transition.put_right(page_store_[reader.current_page - 1u]);
  slide(true);
  transition.copy_right_to_left();
}

void Content::previous_page() {
  if (reader.current_page <= 1) return;
  --reader.current_page;
  draw_page_counter();
  draw_picture_marker();
  transition.put_left(page_store_[reader.current_page - 1u]);
  slide(false);
  transition.copy_left_to_right();
}

void Content::slide(bool forward) {
  // Each window position waits one frame before it is drawn.
  const SlideWindows windows = slide_windows(forward, clock_.fades_off());
  for (const std::uint8_t w : windows.shown()) {
    clock_.frame_wait(1);
    show_window(w);
  }
}

void Content::show_window(std::size_t w) {
  // The window fills screen rows 1..25 at full width, below the title bar.
  std::array<std::uint8_t, TransitionBuffer::kWindowBytes> cells;
  transition.window(w, cells);
  screen().put_cells(kPageAreaRow, 0, cells);
}

void Content::draw_title_bar() {
  TextScreen s = screen();
  const archive::ArticleEntry e = entry(reader.loaded_entry);
  s.put(kTitleRow, kTitleColumn - 1, kBlank, kBarAttribute);
  int column = kTitleColumn;
  for (const std::uint8_t c : e.title_text()) s.put(kTitleRow, column++, c, kBarAttribute);
  s.put(kTitleRow, column++, kBlank, kBarAttribute);
  // Restoring through column 72 also wipes the marker and counter columns, so the title is drawn
  // before next_page redraws them.
  s.restore_from_frame(kTitleRow, column, kTitleFieldEnd);
}

void Content::draw_picture_marker() {
  TextScreen s = screen();
  // Without a picture, columns 44..68 go back to the frame.
  if (current_picture_offset() == 0) {
    s.restore_from_frame(kTitleRow, kMarkerColumn, 68);
    return;
  }
  int column = kMarkerColumn;
  s.put(kTitleRow, column++, kBlank, kBarAttribute);
  for (const char* c = kPictureMarker; *c; ++c) s.put(kTitleRow, column++, std::uint8_t(*c), kBarAttribute);
  s.put(kTitleRow, column++, kBlank, kBarAttribute);
  s.restore_from_frame(kTitleRow, column, 70);
}

void Content::draw_page_counter() {
  TextScreen s = screen();
  s.restore_from_frame(kTitleRow, kCounterFirst, kCounterLast);
  // Right to left, so the page count always ends in column 77; numbers have
  // no leading zero and stay correct up to 99.
  int column = kCounterLast;
  const auto put = [&](std::uint8_t c) { s.put(kTitleRow, column--, c, kBarAttribute); };
  const auto put_number = [&](std::uint16_t n) {
    put(std::uint8_t('0' + n % 10));
    if (n >= 10) put(std::uint8_t('0' + n / 10 % 10));
  };
  // Page 3 of 12: blank at 78, '2' 77, '1' 76, '/' 75, '3' 74, blank 73; 12 of 12 reaches column
  // 72.
  put(kBlank);
  put_number(loaded_page_count());
  put('/');
  put_number(reader.current_page);
  put(kBlank);
}

}  // namespace kelvo
