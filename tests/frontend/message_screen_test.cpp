// The host's words in the window when the reader ends without a magazine.
#include "frontend/message_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/vga/rom_font.h"

namespace kelvo::frontend {
namespace {

// Whether the cell at (column, row) of a message frame shows glyph `ch` in
// any ink: its lit dots are exactly the font's.
bool cell_shows(const platform::Frame& f, int column, int row, unsigned char ch) {
  const auto font = platform::rom_font_8x16();
  for (int line = 0; line < 16; ++line)
    for (int dot = 0; dot < 8; ++dot) {
      const bool lit = f.at(column * 8 + dot, row * 16 + line) != 0xFF000000u;
      const bool want = (font[std::size_t(ch) * 16 + std::size_t(line)] & (0x80 >> dot)) != 0;
      if (lit != want) return false;
    }
  return true;
}

bool row_shows(const platform::Frame& f, int row, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!cell_shows(f, int(i) + 1, row, static_cast<unsigned char>(text[i]))) return false;
  return true;
}

TEST(MessageScreen, LinesInTheBiosFontFromTheSecondRow) {
  const std::vector<std::string> lines{"Title", "", "body text"};
  const platform::Frame f = message_frame(lines);
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  EXPECT_TRUE(row_shows(f, 1, "Title"));
  EXPECT_TRUE(row_shows(f, 2, std::string(78, ' ')));  // the empty line keeps its row
  EXPECT_TRUE(row_shows(f, 3, "body text"));
  EXPECT_FALSE(row_shows(f, 1, "Tills"));
  // The title is white, the rest grey.
  const auto lit = [&](int row) {
    std::vector<std::uint32_t> inks;
    for (int y = row * 16; y < row * 16 + 16; ++y)
      for (int x = 8; x < 8 * 10; ++x)
        if (f.at(x, y) != 0xFF000000u) inks.push_back(f.at(x, y));
    return inks;
  };
  const auto title = lit(1), body = lit(3);
  ASSERT_FALSE(title.empty());
  ASSERT_FALSE(body.empty());
  EXPECT_TRUE(std::all_of(title.begin(), title.end(), [](auto c) { return c == 0xFFFFFFFFu; }));
  EXPECT_TRUE(std::all_of(body.begin(), body.end(), [](auto c) { return c == 0xFFAAAAAAu; }));
}

TEST(MessageScreen, LongLinesGoOnInTheNextRowAndTheScreenCutsTheRest) {
  const std::string long_line = std::string(78, 'a') + "bc";
  std::vector<std::string> lines{long_line};
  for (int i = 0; i < 40; ++i) lines.push_back("row " + std::to_string(i));
  const platform::Frame f = message_frame(lines);
  EXPECT_TRUE(row_shows(f, 1, std::string(78, 'a')));
  EXPECT_TRUE(row_shows(f, 2, "bc"));
  EXPECT_TRUE(row_shows(f, 3, "row 0"));
  EXPECT_TRUE(row_shows(f, 29, "row 26"));
}

TEST(MessageScreen, MissingMagazineSaysWhatWhereAndHowToNameAnother) {
  const auto lines = archive_failure_lines("kelvo17.exe", "/home/reader/issues", ArchiveFailure::FileNotFound);
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  EXPECT_EQ(lines.front(), "Kelvo found no magazine to read.");
  EXPECT_NE(all.find("It looked for kelvo17.exe in\n  /home/reader/issues\n"), std::string::npos) << all;
  EXPECT_NE(all.find("file not found"), std::string::npos);
  EXPECT_NE(all.find("kelvo --magazine FILE"), std::string::npos);

  // A path given with --magazine is shown as it resolves; a damaged issue
  // is not called missing.
  const auto named = archive_failure_lines("../old/k16.exe", "/home/reader/issues", ArchiveFailure::NoArchive);
  all.clear();
  for (const auto& l : named) all += l + "\n";
  EXPECT_EQ(named.front(), "Kelvo could not read its magazine.");
  EXPECT_NE(all.find("It looked for k16.exe in\n  /home/reader/old\n"), std::string::npos) << all;
  EXPECT_NE(all.find("no archive behind the program image"), std::string::npos);
  const auto absolute = archive_failure_lines("/srv/k.exe", "/home", ArchiveFailure::FileNotFound);
  EXPECT_EQ(absolute[3], "  /srv");
}

}  // namespace
}  // namespace kelvo::frontend
