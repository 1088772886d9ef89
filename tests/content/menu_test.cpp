// The article menu and the operations behind Up, Down and Enter.
#include <gtest/gtest.h>

#include "tests/support/issue_builders.h"
#include "tests/support/reader_fixture.h"
#include "tests/content/test_tag.h"

namespace kelvo::fixture {
namespace {

// A menu row as it should read: 43 cells from screen column 20.
std::string menu_row(int index, const std::string& title) {
  // Cell 0 of the row is screen column 20. The two-digit index fills cells 1 and 2 (columns 21 and
  // 22), and the title starts at cell 4 (column 24), cut to 39 cells so it ends at column 62. A
  // negative index yields the blank row expected where the selection has no neighbour.
  std::string row(43, ' ');
  if (index < 0) return row;
  row[1] = char('0' + index / 10);
  row[2] = char('0' + index % 10);
  row.replace(4, std::min<std::size_t>(title.size(), 39), title.substr(0, 39));
  return row;
}

// Every entry has one page. numbered_issue titles them "Entry n", which the expected rows depend
// on.
ArchiveWriter titled_issue(int entries) {
  ArchiveWriter w = numbered_issue(std::vector<int>(std::size_t(entries), 1));
  return w;
}

struct MenuCase {
  const char* name;
  int entries;
  std::uint16_t selected;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MenuRows : public ::testing::TestWithParam<MenuCase> {};

// Row 28 holds the selection and rows 27 and 29 its neighbours. A missing neighbour shows as a
// blank row, but all 43 cells of each row still carry attribute 19h for neighbours and 9Fh for the
// selection. With 43 entries and 42 selected, row 27 shows entry 41 and row 29 is blank.
TEST_P(MenuRows, ShowSelectionBetweenItsNeighbours) {
  const MenuCase& c = GetParam();
  Reader r(titled_issue(c.entries).build(), test_tag());
  ASSERT_TRUE(r.content().open_archive());
  r.content().reader.selected_entry = c.selected;
  r.content().draw_menu();
  const int s = c.selected;
  const int above = s > 0 ? s - 1 : -1;
  const int below = s < c.entries - 1 ? s + 1 : -1;
  EXPECT_EQ(r.text(27, 20, 62), menu_row(above, "Entry " + std::to_string(above)));
  EXPECT_EQ(r.text(28, 20, 62), menu_row(s, "Entry " + std::to_string(s)));
  EXPECT_EQ(r.text(29, 20, 62), menu_row(below, "Entry " + std::to_string(below)));
  for (int col = 20; col <= 62; ++col) {
    ASSERT_EQ(r.attribute(27, col), 0x19) << col;
    ASSERT_EQ(r.attribute(28, col), 0x9F) << col;
    ASSERT_EQ(r.attribute(29, col), 0x19) << col;
  }
}

INSTANTIATE_TEST_SUITE_P(Selections, MenuRows,
                         ::testing::Values(MenuCase{"first_of_three", 3, 0}, MenuCase{"middle_of_three", 3, 1},
                                           MenuCase{"last_of_three", 3, 2}, MenuCase{"only_entry", 1, 0},
                                           MenuCase{"entry_seven", 43, 7}, MenuCase{"entry_forty_two_last", 43, 42}),
                         [](const auto& info) { return std::string(info.param.name); });

// Marks columns 19 and 63, one cell either side of the menu's columns 20 to 62, with 5A5Ah at
// segment B800h, offset (row * 80 + column) * 2. It then checks that draw_menu leaves those marks
// alone.
TEST(Menu, DrawsOnlyItsOwnColumns) {
  Reader r(titled_issue(3).build(), test_tag());
  ASSERT_TRUE(r.content().open_archive());
  for (int row = 27; row <= 29; ++row) {
    r.pc().machine.write16(platform::FarPtr{std::uint16_t((row * 80 + 19) * 2), 0xB800}, 0x5A5A);
    r.pc().machine.write16(platform::FarPtr{std::uint16_t((row * 80 + 63) * 2), 0xB800}, 0x5A5A);
  }
  r.content().draw_menu();
  for (int row = 27; row <= 29; ++row) {
    EXPECT_EQ(r.character(row, 19), 0x5A);
    EXPECT_EQ(r.character(row, 63), 0x5A);
  }
}

// Cells from column 24 hold only 39 title characters, so column 62 shows 'C' and the 40th
// character, 'D', never appears.
TEST(Menu, AFortyCharacterTitleShowsItsFirstThirtyNine) {
  ArchiveWriter w = titled_issue(1);
  const std::string title = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  ASSERT_EQ(title.size(), 40u);
  w.entries[0].title = title;
  Reader r(w.build(), test_tag());
  ASSERT_TRUE(r.content().open_archive());
  r.content().draw_menu();
  EXPECT_EQ(r.text(28, 24, 62), title.substr(0, 39));
}

// A '#' written into the selected row at column 40 shows whether a key redrew the menu. At either
// end the selection stays put and the mark survives, while a real move redraws the row. No
// selection change alters loaded_entry.
TEST(Menu, UpOnTheFirstAndDownOnTheLastEntryChangeNothing) {
  Reader r(titled_issue(2).build(), test_tag());
  ASSERT_TRUE(r.content().open_archive());
  auto& content = r.content();
  const platform::FarPtr mark{std::uint16_t((28 * 80 + 40) * 2), 0xB800};

  r.pc().machine.write8(mark, '#');
  content.select_previous_entry();
  EXPECT_EQ(content.reader.selected_entry, 0);
  EXPECT_EQ(r.character(28, 40), '#') << "the menu is not redrawn";

  content.select_next_entry();
  EXPECT_EQ(content.reader.selected_entry, 1);
  EXPECT_EQ(r.text(28, 20, 62), menu_row(1, "Entry 1"));
  r.pc().machine.write8(mark, '#');
  content.select_next_entry();
  EXPECT_EQ(content.reader.selected_entry, 1);
  EXPECT_EQ(r.character(28, 40), '#') << "the menu is not redrawn";

  content.select_previous_entry();
  EXPECT_EQ(content.reader.selected_entry, 0);
  EXPECT_EQ(r.text(28, 20, 62), menu_row(0, "Entry 0"));
  EXPECT_EQ(content.reader.loaded_entry, 0) << "moving the selection loads nothing";
}

}  // namespace
}  // namespace kelvo::fixture
