// The title bar, the page counter, the picture marker, and the slides that
// turn pages, watched on the emulated screen.
#include <gtest/gtest.h>

#include "data/frame_screen.h"
#include "tests/support/issue_builders.h"
#include "tests/support/reader_fixture.h"
#include "tests/content/slide_recorder.h"
#include "tests/content/test_tag.h"

namespace kelvo::fixture {
namespace {

using platform::Picos;

// Screen attribute expected on the text cells that title-bar drawing writes on row 0.
constexpr std::uint8_t kBar = 0x2F;

struct Cell {
  std::uint8_t character, attribute;
};

// Reads a cell of the frame picture, whose attributes are in stored form, and swaps the nibbles
// into the screen form, the same turn decode_page applies to pages.
Cell frame_cell(int row, int column) {
  const auto fs = data::frame_screen();
  const std::size_t at = std::size_t(row * 80 + column) * 2;
  return {fs[at], std::uint8_t((fs[at + 1] << 4) | (fs[at + 1] >> 4))};
}

Cell cell(Reader& r, int row, int column) { return {r.character(row, column), r.attribute(row, column)}; }

// Row 0 filled with a pattern the frame never has, so that restored cells show.
void scribble_title_row(Reader& r) {
  for (int c = 0; c < 80; ++c) r.pc().machine.write16(platform::FarPtr{std::uint16_t(c * 2), 0xB800}, 0x005A);
}

// Expected row 0 cells, column by column; unset columns must be untouched.
struct RowExpectation {
  // One slot per column of row 0. An empty slot means the column must still hold the 5Ah-on-00h
  // scribble.
  std::array<std::optional<Cell>, 80> cells;
  void text(int first, const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) cells[std::size_t(first) + i] = Cell{std::uint8_t(s[i]), kBar};
  }
  void frame(int first, int last) {
    for (int c = first; c <= last; ++c) cells[std::size_t(c)] = frame_cell(0, c);
  }
  // Compares all 80 columns, so a routine that draws outside its own columns fails just as one
  // that draws the wrong text does.
  void check(Reader& r, const char* what) {
    for (int c = 0; c < 80; ++c) {
      const Cell want = cells[std::size_t(c)].value_or(Cell{0x5A, 0x00});
      const Cell got = cell(r, 0, c);
      EXPECT_EQ(got.character, want.character) << what << ", column " << c;
      EXPECT_EQ(got.attribute, want.attribute) << what << ", column " << c;
    }
  }
};

// For each title, column 0 stays scribbled. From column 1 come a blank, the title and a blank in
// kBar, then frame cells through column 72. "Kelvo" takes columns 1 to 7 with frame from 8 to 72,
// an empty title leaves two blanks with frame from 3, and columns 73 onward stay scribbled.
TEST(TitleBar, ShowsTheTitleThenTheFrameUpToColumn72) {
  for (const std::string& title : {std::string("Kelvo"), std::string("0123456789abcdefghijklmnopqrstuvwxyzABCD"),
                                  std::string()}) {
    ArchiveWriter w = numbered_issue({1});
    w.entries[0].title = title;
    Reader r(w.build(), test_tag());
    ASSERT_TRUE(r.content().open_archive());
    scribble_title_row(r);
    r.content().draw_title_bar();
    RowExpectation e;
    e.text(1, " " + title + " ");
    e.frame(int(title.size()) + 3, 72);
    e.check(r, title.c_str());
  }
}

struct CounterCase {
  int page;
  int pages;
  int first_column;  // where the counter's leading blank stands
  std::string text;
};

class PageCounter : public ::testing::TestWithParam<CounterCase> {};

// The frame is restored from column 72 up to the counter's leading blank, and the counter runs to
// column 78 with its last digit in 77. " 9/12 " starts at 73, leaving one frame cell at 72, while
// " 12/15 " fills 72 to 78 with none. Column 79 is never touched.
TEST_P(PageCounter, EndsInColumn77WithoutLeadingZeros) {
  const CounterCase& c = GetParam();
  Reader r(numbered_issue({c.pages}).build(), test_tag());
  ASSERT_TRUE(r.content().open_archive());
  r.content().reader.current_page = std::uint16_t(c.page);
  scribble_title_row(r);
  r.content().draw_page_counter();
  RowExpectation e;
  e.frame(72, c.first_column - 1);
  e.text(c.first_column, c.text);
  e.check(r, c.text.c_str());
}

INSTANTIATE_TEST_SUITE_P(Counters, PageCounter,
                         ::testing::Values(CounterCase{3, 9, 74, " 3/9 "}, CounterCase{1, 9, 74, " 1/9 "},
                                           CounterCase{12, 15, 72, " 12/15 "},
                                           CounterCase{9, 12, 73, " 9/12 "},
                                           CounterCase{10, 10, 72, " 10/10 "},
                                           // An entry of 20 pages reads as 15.
                                           CounterCase{15, 20, 72, " 15/15 "}),
                         [](const auto& info) {
                           // Builds test names such as page_3_of_9.
                           return "page_" + std::to_string(info.param.page) + "_of_" +
                                  std::to_string(info.param.pages);
                         });

// On a page with a picture, the 25-character marker fills columns 44 to 68, and columns 69 and 70
// get frame cells. Without a picture, columns 44 to 68 get frame and 69 and 70 keep the scribble,
// so the clearing covers only the marker's own span.
TEST(PictureMarker, ShowsOnlyOnPagesWithAPicture) {
  Reader r(numbered_issue({2}).build(), test_tag());  // page 1 has a picture, page 2 none
  ASSERT_TRUE(r.content().open_archive());
  r.content().load_entry();
  r.content().reader.current_page = 1;
  scribble_title_row(r);
  r.content().draw_picture_marker();
  RowExpectation with;
  with.text(44, " [SPACE] to view Picture ");
  with.frame(69, 70);
  with.check(r, "page with a picture");

  r.content().reader.current_page = 2;
  scribble_title_row(r);
  r.content().draw_picture_marker();
  RowExpectation without;
  without.frame(44, 68);
  without.check(r, "page without a picture");
}

// --- slides ---------------------------------------------------------------------

// The length of one frame on this machine, measured through frame_wait.
Picos frame_period(Reader& r) {
  // The first wait lines up with a retrace, so the timed second wait spans one whole frame.
  r.program().shell.frame_wait(1);
  const Picos t0 = r.pc().machine.now();
  r.program().shell.frame_wait(1);
  return r.pc().machine.now() - t0;
}

// slide_issue pages put character 30h plus the column in each cell, so the cell at row 1, column 0
// tells which page column sits at the left edge.
struct Window {
  int page;  // the page (by its attribute's low nibble) shown in cell (1, 0)
  int column;
  friend bool operator==(Window, Window) = default;
};

std::vector<Window> windows_seen(const SlideRecorder& rec) {
  std::vector<Window> out;
  // Each recorded change becomes a page, from the attribute's low nibble, and a column, from the
  // character less 30h.
  for (const auto& c : rec.changes) out.push_back({c.attribute & 0x0F, c.character - 0x30});
  return out;
}

void expect_page_on_screen(Reader& r, int entry, int page) {
  // Rows 1, 13 and 25 are checked across all 80 columns: the top, middle and bottom of the page
  // area.
  for (int row = 1; row <= 25; row += 12)
    for (int col = 0; col < 80; ++col) {
      ASSERT_EQ(r.character(row, col), 0x30 + col) << "row " << row << " col " << col;
      ASSERT_EQ(r.attribute(row, col), slide_attribute(entry, page)) << "row " << row << " col " << col;
    }
}

// A forward slide from `from` to `to`: frames at w = 1, 2, 4, ... 79 show the
// old page from column w (w = 0 shows it unchanged), the frame at 80 the new page.
std::vector<Window> forward_windows(int from, int to) {
  std::vector<Window> v;
  // shown() is a view into the SlideWindows: keep it alive for the loop.
  const SlideWindows slide = slide_windows(true, false);
  // The w = 0 frame is skipped because the screen does not change then. Any w of 80 or more shows
  // the new page from column 0.
  for (const std::uint8_t w : slide.shown())
    if (w > 0) v.push_back(w < 80 ? Window{from, w} : Window{to, 0});
  return v;
}

// A backward slide: every frame shows the new page from column w.
std::vector<Window> backward_windows(int to) {
  std::vector<Window> v;
  const SlideWindows slide = slide_windows(false, false);
  // Backward slides keep every frame, w = 0 included, each showing the new page from column w.
  for (const std::uint8_t w : slide.shown()) v.push_back(Window{to, w});
  return v;
}

class Slides : public ::testing::Test {
 protected:
  // The recorder is attached only after start() and the period measurement, so the start-up slide
  // and those two waits are not among the recorded changes.
  void open(const std::vector<int>& pages) {
    reader_ = std::make_unique<Reader>(slide_issue(pages).build(), test_tag());
    ASSERT_TRUE(reader_->start());
    period_ = frame_period(*reader_);
    // The machine keeps its devices for its whole life: so does the recorder.
    recorder_ = std::make_unique<SlideRecorder>(reader_->pc().machine);
  }
  // Runs `action` with a recorder on the screen; returns the windows seen.
  template <typename F>
  std::vector<Window> record(F action) {
    SlideRecorder& rec = *recorder_;
    rec.changes.clear();
    start_ = reader_->pc().machine.now();
    action(reader_->content());
    elapsed_ = reader_->pc().machine.now() - start_;
    // Changes must come one per frame.
    for (std::size_t i = 1; i < rec.changes.size(); ++i) {
      // A gap between half a period and one and a half periods counts as one frame, so two changes
      // inside one frame, or a skipped frame, fail the test.
      const Picos gap = rec.changes[i].at - rec.changes[i - 1].at;
      EXPECT_GT(gap, period_ / 2) << "change " << i;
      EXPECT_LT(gap, period_ * 3 / 2) << "change " << i;
    }
    return windows_seen(rec);
  }
  // A slide of n frames waits for n retraces: the first wait may be short.
  void expect_frames(int n) {
    // For a 32-frame slide with period P, the elapsed time must fall within (31P, 32.1P].
    EXPECT_GT(elapsed_, Picos(n - 1) * period_);
    EXPECT_LE(elapsed_, Picos(n) * period_ + period_ / 10);
  }

  // Each test builds a fresh reader and recorder through open(), and record() clears the
  // recorder's changes before every action.
  std::unique_ptr<Reader> reader_;
  std::unique_ptr<SlideRecorder> recorder_;
  Picos period_ = 0, start_ = 0, elapsed_ = 0;
};

// This test attaches its recorder before start_reading, unlike open(), so the start-up slide
// itself is recorded. background_tick reads 0 afterwards, where open_archive alone left it at 1.
TEST_F(Slides, StartUpSlidesPageOneInOverABlankPage) {
  reader_ = std::make_unique<Reader>(slide_issue({3}).build(), test_tag());
  ASSERT_TRUE(reader_->content().open_archive());
  SlideRecorder rec(reader_->pc().machine);
  reader_->content().start_reading();
  EXPECT_EQ(reader_->content().reader.current_page, 1);
  EXPECT_EQ(reader_->program().shell.background_tick, 0);
  expect_page_on_screen(*reader_, 0, 1);
  // The blank start: spaces in 00h, then page 1 from column 0 on the last frame.
  ASSERT_FALSE(rec.changes.empty());
  EXPECT_EQ(rec.changes.back().attribute, slide_attribute(0, 1));
  EXPECT_EQ(rec.changes.back().character, 0x30);
  // The counter at columns 74 to 78, the title text from column 2 of row 0, and the selected menu
  // row from column 24 of row 28 all name the first article.
  EXPECT_EQ(reader_->text(0, 74, 78), " 1/3 ");
  EXPECT_EQ(reader_->text(0, 2, 10), "Article 0");
  EXPECT_EQ(reader_->text(28, 24, 32), "Article 0");
}

// One step forward takes 32 frames and leaves page 2 on screen, with the counter and the picture
// marker text redrawn for it.
TEST_F(Slides, RightSlidesForwardOver32Frames) {
  open({9});
  EXPECT_EQ(record([](Content& c) { c.next_page(); }), forward_windows(1, 2));
  expect_frames(32);
  expect_page_on_screen(*reader_, 0, 2);
  EXPECT_EQ(reader_->text(0, 74, 78), " 2/9 ");
  EXPECT_EQ(reader_->text(0, 45, 67), "[SPACE] to view Picture");
}

// Two next_page calls reach page 3, so the backward slide to page 2 takes 31 frames, one fewer
// than a forward slide.
TEST_F(Slides, LeftSlidesBackwardOver31Frames) {
  open({9});
  reader_->content().next_page();
  reader_->content().next_page();
  EXPECT_EQ(record([](Content& c) { c.previous_page(); }), backward_windows(2));
  expect_frames(31);
  expect_page_on_screen(*reader_, 0, 2);
  EXPECT_EQ(reader_->text(0, 74, 78), " 2/9 ");
}

// go_to_page compares the target with the current page, so a jump from 2 to 9 is one forward slide
// of 32 frames rather than seven steps.
TEST_F(Slides, F9FromPage2JumpsToPage9InOneForwardSlide) {
  open({9});
  reader_->content().next_page();
  EXPECT_EQ(record([](Content& c) { c.go_to_page(9); }), forward_windows(2, 9));
  expect_frames(32);
  expect_page_on_screen(*reader_, 0, 9);
  EXPECT_EQ(reader_->content().reader.current_page, 9);
  EXPECT_EQ(reader_->text(0, 74, 78), " 9/9 ");
}

// A lower target gives one backward slide of 31 frames, however many pages are skipped.
TEST_F(Slides, F1FromPage5JumpsToPage1InOneBackwardSlide) {
  open({9});
  reader_->content().go_to_page(5);
  EXPECT_EQ(record([](Content& c) { c.go_to_page(1); }), backward_windows(1));
  expect_frames(31);
  expect_page_on_screen(*reader_, 0, 1);
  EXPECT_EQ(reader_->text(0, 74, 78), " 1/9 ");
}

// The counter " 12/15 " replaces " 15/15 " at the same columns, 72 to 78.
TEST_F(Slides, F12FromPage15SlidesBackToPage12) {
  open({15});
  for (int i = 0; i < 14; ++i) reader_->content().next_page();
  ASSERT_EQ(reader_->content().reader.current_page, 15);
  EXPECT_EQ(reader_->text(0, 72, 78), " 15/15 ");
  EXPECT_EQ(record([](Content& c) { c.go_to_page(12); }), backward_windows(12));
  expect_page_on_screen(*reader_, 0, 12);
  EXPECT_EQ(reader_->text(0, 72, 78), " 12/15 ");
}

struct NoSlideCase {
  const char* name;
  int pages;
  int on_page;
  void (*action)(Content&);
};

void PrintTo(const NoSlideCase& c, std::ostream* os) { *os << c.name; }

class NothingHappens : public Slides, public ::testing::WithParamInterface<NoSlideCase> {};

// Each action must be refused before any wait: no recorded change, less than a tenth of a frame
// spent, the same page, and the scribble at column 77 showing the counter was not drawn. With
// on_page 1, the go_to_page call in setup changes nothing.
TEST_P(NothingHappens, NoFrameNoCounterNoPageChange) {
  const NoSlideCase& c = GetParam();
  open({c.pages});
  reader_->content().go_to_page(std::uint16_t(c.on_page));
  ASSERT_EQ(reader_->content().reader.current_page, c.on_page);
  scribble_title_row(*reader_);
  EXPECT_TRUE(record(c.action).empty());
  EXPECT_LT(elapsed_, period_ / 10) << "no frame was waited for";
  EXPECT_EQ(reader_->content().reader.current_page, c.on_page);
  EXPECT_EQ(reader_->character(0, 77), 0x5A) << "the counter is not redrawn";
  expect_page_on_screen(*reader_, 0, c.on_page);
}

// A target past the page count, the current page, page 16 of a 20-page entry that counts as 15,
// and Enter on the loaded entry all leave the screen as it was.
INSTANTIATE_TEST_SUITE_P(
    Keys, NothingHappens,
    ::testing::Values(NoSlideCase{"right_on_the_last_page", 3, 3, [](Content& c) { c.next_page(); }},
                      NoSlideCase{"left_on_page_one", 3, 1, [](Content& c) { c.previous_page(); }},
                      NoSlideCase{"right_in_a_one_page_article", 1, 1, [](Content& c) { c.next_page(); }},
                      NoSlideCase{"f5_in_three_pages", 3, 2, [](Content& c) { c.go_to_page(5); }},
                      NoSlideCase{"f3_on_page_three", 3, 3, [](Content& c) { c.go_to_page(3); }},
                      NoSlideCase{"right_on_page_15_of_20", 20, 15, [](Content& c) { c.next_page(); }},
                      NoSlideCase{"enter_on_the_open_article", 3, 2, [](Content& c) { c.open_selected_entry(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// After three select_next_entry calls the menu points at entry 3 while the title bar still names
// entry 0. Enter then loads entry 3 and slides forward from the old page 4 to the new page 1, even
// though 1 is lower than 4.
TEST_F(Slides, EnterOpensTheSelectedArticleAtPageOne) {
  open({9, 2, 4, 6});
  reader_->content().go_to_page(4);
  for (int i = 0; i < 3; ++i) reader_->content().select_next_entry();
  EXPECT_EQ(reader_->text(0, 2, 10), "Article 0") << "the title bar names the loaded article";
  EXPECT_EQ(record([](Content& c) { c.open_selected_entry(); }), forward_windows(4, 1));
  EXPECT_EQ(reader_->content().reader.loaded_entry, 3);
  EXPECT_EQ(reader_->content().reader.current_page, 1);
  EXPECT_EQ(reader_->program().shell.background_tick, 0);
  EXPECT_EQ(reader_->text(0, 2, 10), "Article 3");
  EXPECT_EQ(reader_->text(0, 74, 78), " 1/6 ");
  expect_page_on_screen(*reader_, 3, 1);
}

// Moving the selection away and back leaves it on the loaded entry, so Enter neither reloads nor
// slides and the page stays at 3.
TEST_F(Slides, ReselectingTheOpenArticleReloadsNothing) {
  open({9, 2});
  reader_->content().go_to_page(3);
  reader_->content().select_next_entry();
  reader_->content().select_previous_entry();
  EXPECT_TRUE(record([](Content& c) { c.open_selected_entry(); }).empty());
  EXPECT_EQ(reader_->content().reader.current_page, 3);
}

// Opening a zero-page entry redraws the title but sets current_page to 0 and leaves the old page
// and counter digits on screen. Afterwards next_page, previous_page and go_to_page(1) all do
// nothing.
TEST_F(Slides, AnArticleOfNoPagesShowsItsTitleAndLeavesThePageAlone) {
  open({4, 0});
  reader_->content().go_to_page(3);
  reader_->content().select_next_entry();
  EXPECT_TRUE(record([](Content& c) { c.open_selected_entry(); }).empty());
  auto& content = reader_->content();
  EXPECT_EQ(content.reader.loaded_entry, 1);
  EXPECT_EQ(content.reader.current_page, 0);
  EXPECT_EQ(reader_->text(0, 2, 10), "Article 1");
  EXPECT_EQ(reader_->text(0, 75, 77), "3/4") << "the previous counter digits stay";
  expect_page_on_screen(*reader_, 0, 3);
  // The unary plus turns each captureless lambda into a plain function pointer, so all three share
  // one type in the initializer list.
  for (auto action : {+[](Content& c) { c.next_page(); }, +[](Content& c) { c.previous_page(); },
                      +[](Content& c) { c.go_to_page(1); }}) {
    EXPECT_TRUE(record(action).empty());
    EXPECT_EQ(content.reader.current_page, 0);
  }
}

// With fades_off set in the reader options, start() still brings up page 1, and each slide must
// have the new page fully drawn when its call returns.
TEST(SlidesWithoutFades, ShowTwoFramesWithoutWaitingForTheRetrace) {
  Reader r(slide_issue({3}).build(), test_tag(), {.fades_off = true});
  ASSERT_TRUE(r.start());
  expect_page_on_screen(r, 0, 1);
  const Picos t0 = r.pc().machine.now();
  r.content().next_page();
  expect_page_on_screen(r, 0, 2);
  r.content().previous_page();
  expect_page_on_screen(r, 0, 1);
  // Two slides without a retrace wait take far less than one frame.
  EXPECT_LT(r.pc().machine.now() - t0, 10 * platform::kPicosPerMilli);
}

}  // namespace
}  // namespace kelvo::fixture
