// Prose pages: wrapping, pagination and the markup, with errors that point
// at the line and column.
#include <gtest/gtest.h>

#include "tools/kelvo-make/text_pages.h"
#include "tools/kelvo-make/diagnostics.h"

namespace kelvo::make {
namespace {

// Reads every column of one row and strips trailing spaces. A blank row comes back as "", while
// the left margin stays in front of the text.
std::string row_text(const ScreenPage& page, int row) {
  std::string s;
  for (int c = 0; c < kPageColumns; ++c) s += static_cast<char>(page.ch(row, c));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// All words of all pages, in order.
std::vector<std::string> words_of(const std::vector<ScreenPage>& pages) {
  std::vector<std::string> words;
  for (const ScreenPage& page : pages)
    for (int r = 0; r < kPageRows; ++r) {
      std::string w;
      // One extra pass past the last column acts as a blank, so a word ending in the final column
      // is still pushed. A word split across rows counts as two.
      for (int c = 0; c <= kPageColumns; ++c) {
        const char ch = c < kPageColumns ? static_cast<char>(page.ch(r, c)) : ' ';
        if (ch == ' ') {
          if (!w.empty()) words.push_back(w);
          w.clear();
        } else {
          w += ch;
        }
      }
    }
  return words;
}

TEST(TextPages, WrapsAtWordBoundariesInsideTheMargins) {
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 120; ++i) {
    // Word lengths cycle through 1..13 and letters through a..z. For example i = 2 gives 1 + 14 %
    // 13 = 2 letters: "cc". Every tenth word ends its line with a newline.
    const std::string word = std::string(1 + (i * 7) % 13, static_cast<char>('a' + i % 26));
    expected.push_back(word);
    text += word + (i % 10 == 9 ? "\n" : " ");
  }
  const auto pages = layout_text(text, "t.txt");
  EXPECT_EQ(words_of(pages), expected);
  for (const ScreenPage& page : pages)
    for (int r = 0; r < kPageRows; ++r) {
      const std::string row = row_text(page, r);
      if (row.empty()) continue;
      EXPECT_GE(r, kTextTop);
      EXPECT_LT(r, kTextTop + kTextRows);
      // Every non-blank row starts with exactly kTextLeft spaces of margin.
      EXPECT_EQ(row.substr(0, kTextLeft), std::string(kTextLeft, ' '));
      EXPECT_LE(row.size(), static_cast<std::size_t>(kTextLeft + kTextWidth));
    }
  // Greedy: each line's next word would not have fitted on it.
  const ScreenPage& page = pages[0];
  // Only page 0 is checked. For each pair of filled rows, the next row's first word plus one space
  // must overflow this row's text.
  for (int r = kTextTop; r + 1 < kTextTop + kTextRows; ++r) {
    const std::string row = row_text(page, r), next = row_text(page, r + 1);
    // A blank row (paragraph break) ends the line for a reason other than width, so such pairs are
    // skipped.
    if (row.empty() || next.empty()) continue;
    const std::size_t next_word = next.find(' ', kTextLeft) == std::string::npos
                                      ? next.size() - kTextLeft
                                      : next.find(' ', kTextLeft) - kTextLeft;
    EXPECT_GT(row.size() - kTextLeft + 1 + next_word, static_cast<std::size_t>(kTextWidth)) << "row " << r;
  }
}

TEST(TextPages, BreaksAWordWiderThanALine) {
  // A 100-letter word takes a full line, and the remaining 100 - kTextWidth letters go on the next
  // row.
  const auto pages = layout_text(std::string(100, 'x'), "t.txt");
  EXPECT_EQ(row_text(pages[0], kTextTop), "  " + std::string(kTextWidth, 'x'));
  EXPECT_EQ(row_text(pages[0], kTextTop + 1), "  " + std::string(100 - kTextWidth, 'x'));
}

TEST(TextPages, PaginatesIntoPagesOfTheirOwn) {
  std::string text;
  // Each line is followed by a blank row. 12 lines and 11 blanks fill 23 rows, so the 50 lines
  // split 12, 12, 12, 12, 2 over five pages.
  for (int i = 1; i <= 50; ++i) text += "Line " + std::to_string(i) + "\n\n";
  const auto pages = layout_text(text, "t.txt");
  // 50 lines with blank rows between: 12 lines on a 23-row page.
  ASSERT_EQ(pages.size(), 5u);
  EXPECT_EQ(row_text(pages[0], kTextTop), "  Line 1");
  EXPECT_EQ(row_text(pages[1], kTextTop), "  Line 13");  // no blank row at a page's top
  EXPECT_EQ(row_text(pages[4], kTextTop), "  Line 49");
}

TEST(TextPages, ForcesPageBreaksAndKeepsHeadingsOffAPageEnd) {
  // The @page directive ends the page even though it is nearly empty.
  const auto broken = layout_text("one\n@page\ntwo", "t.txt");
  ASSERT_EQ(broken.size(), 2u);
  EXPECT_EQ(row_text(broken[1], kTextTop), "  two");

  std::string text;  // 21 rows, so a heading would take the page's last two
  // Verbatim '|' lines fill all but two rows. The heading and its following blank row would take
  // those two, so the heading moves to page 2 with Body two rows under it.
  for (int i = 0; i < kTextRows - 2; ++i) text += "|line\n";
  text += "# Heading\n\nBody";
  const auto pages = layout_text(text, "t.txt");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(row_text(pages[1], kTextTop), "  Heading");
  EXPECT_EQ(row_text(pages[1], kTextTop + 2), "  Body");
}

TEST(TextPages, AppliesTheMarkup) {
  // One line for each markup form: heading, subheading, bullet with a {yellow}..{/} span, verbatim
  // '|', @center, '---' rule, then colour pairs and a doubled brace that gives a literal '{'.
  const auto pages = layout_text(
      "# Big\n## Small\n- item {yellow}one{/} x\n|  kept   as is\n@center mid\n---\n"
      "{white on blue}W{own lightred on blue}O{{",
      "t.txt");
  const ScreenPage& p = pages[0];
  int r = kTextTop;
  EXPECT_EQ(p.attr(r, kTextLeft), kHeadingAttribute);
  ++r;
  EXPECT_EQ(row_text(p, r), "  Small");
  EXPECT_EQ(p.attr(r, kTextLeft), kSubheadingAttribute);
  ++r;
  EXPECT_EQ(p.ch(r, kTextLeft), 0x07);  // the bullet
  EXPECT_EQ(p.attr(r, kTextLeft), kBulletAttribute);
  // substr(4) skips the two margin cells plus the bullet and its following space.
  EXPECT_EQ(row_text(p, r).substr(4), "item one x");
  // From the bullet, the bullet, a space, "item" and a space take six cells, so offset 7 is the
  // 'o' of "one"; offset 11 is the 'x' after the span closes.
  EXPECT_EQ(p.attr(r, kTextLeft + 7), 0x0E);  // "one" in yellow
  EXPECT_EQ(p.attr(r, kTextLeft + 11), kBodyAttribute);
  ++r;
  // Both spaces after the '|' are kept, so the row shows four leading blanks.
  EXPECT_EQ(row_text(p, r), "    kept   as is");
  ++r;
  // "mid" is 3 wide and is padded by half the leftover text width, rounded down.
  EXPECT_EQ(row_text(p, r), std::string(kTextLeft + (kTextWidth - 3) / 2, ' ') + "mid");
  ++r;
  EXPECT_EQ(p.ch(r, kTextLeft), 0xC4);
  EXPECT_EQ(p.ch(r, kTextLeft + kTextWidth - 1), 0xC4);
  ++r;
  EXPECT_EQ(p.attr(r, kTextLeft), 0x1F);      // white on blue, ROM font
  EXPECT_EQ(p.attr(r, kTextLeft + 1), 0xC1);  // own font: ink 12 high, paper 1 low
  EXPECT_EQ(p.ch(r, kTextLeft + 2), '{');
}

TEST(TextPages, HangsListItemsUnderTheirText) {
  // The 70 a's fill the first line, so "bbbb" wraps. The indented next source line continues the
  // item, and both stay under the item text at column 4, not under the bullet.
  const auto pages = layout_text("- " + std::string(70, 'a') + " bbbb\n  continued", "t.txt");
  EXPECT_EQ(row_text(pages[0], kTextTop + 1), "    bbbb continued");
}

TEST(TextPages, ConvertsUtf8ToCodePage437) {
  const auto pages = layout_text("caf\xC3\xA9 \xE2\x96\x88", "t.txt");  // café █
  // Offsets 3 and 5 are the accented letter after "caf" and the block after the space.
  EXPECT_EQ(pages[0].ch(kTextTop, kTextLeft + 3), 0x82);
  EXPECT_EQ(pages[0].ch(kTextTop, kTextLeft + 5), 0xDB);
}

struct ErrorCase {
  const char* name;
  const char* text;
  const char* message;
};

// Messages start with file:line:column, counting characters from 1. For example "price 5" takes 7,
// so the euro sign is column 8. The '|' case gives only a line.
TEST(TextPages, NamesLineAndColumnOfErrors) {
  const std::vector<ErrorCase> cases = {
      {"unknown colour", "fine\nab {purple}x", "t.txt:2:4: unknown colour markup {purple}"},
      {"bright paper in the ROM font", "{white on yellow}", "t.txt:1:1: the ROM font has the papers"},
      {"dark ink in the own font", "x{own blue}", "t.txt:1:2: the magazine's own font draws in the bright inks"},
      {"unclosed brace", "\n\n  a {red", "t.txt:3:5: '{' without '}'"},
      {"no CP437 form", "price 5\xE2\x82\xAC", "t.txt:1:8: character U+20AC has no code page 437 form"},
      {"malformed UTF-8", "ok\n\xC3(", "t.txt:2:1: malformed UTF-8"},
      {"unknown directive", "@pagebreak", "t.txt:1:1: unknown directive '@pagebreak'"},
      {"verbatim line too wide", "|" "12345678901234567890123456789012345678901234567890123456789012345678901234567",
       "t.txt:1: a '|' line holds 77 characters"},
  };
  for (const ErrorCase& c : cases) {
    try {
      layout_text(c.text, "t.txt");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const MakeError& e) {
      // rfind(..., 0) == 0 checks only that the message starts with the expected text, so it may
      // go on after it.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.name << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace kelvo::make
