// The sample issue as kelvo-make builds it beside the reader, read here from
// the first article to the last: a check of the tool's writer against the
// reader's loader, two independent readings of the same file layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/reader_fixture.h"
#include "tests/content/test_tag.h"

namespace kelvo::fixture {
namespace {

TEST(SampleIssue, EveryArticleOpensWithItsTitleCounterAndPages) {
  const std::filesystem::path path = std::filesystem::path(KELVO_BINARY_DIR) / "kelvo17.exe";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is built by the sample_issue target";
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  Reader r(file, test_tag(), {.fades_off = true});
  ASSERT_TRUE(r.start()) << archive_failure_message(r.content().archive_failure());
  Content& c = r.content();
  ASSERT_GE(c.reader.last_entry_index, 11) << "the sample issue has at least 12 articles";
  for (std::uint16_t e = 0; e <= c.reader.last_entry_index; ++e) {
    if (e > 0) {
      c.select_next_entry();
      c.open_selected_entry();
    }
    SCOPED_TRACE("entry " + std::to_string(e));
    const archive::ArticleEntry entry = c.entry(e);
    const std::string title(entry.title_text().begin(), entry.title_text().end());
    ASSERT_FALSE(title.empty());
    EXPECT_EQ(r.text(0, 2, 1 + int(title.size())), title);
    const std::uint16_t pages = c.loaded_page_count();
    ASSERT_GE(pages, 1);
    ASSERT_EQ(pages, entry.page_count) << "no article of the sample is cut at 15 pages";
    EXPECT_EQ(c.reader.current_page, 1);
    const std::string count = std::to_string(pages);
    EXPECT_EQ(r.text(0, 77 - int(count.size()) - 2, 77), " 1/" + count);
    for (std::uint16_t p = 1; p <= pages; ++p) {
      // A page of nothing but blanks would mean the writer and the reader
      // disagree about packing or key.
      const PageImage& image = c.page_image(p);
      bool has_text = false;
      for (std::size_t k = 0; k < kPageCells && !has_text; ++k) has_text = image[2 * k] != 0x20 && image[2 * k] != 0;
      EXPECT_TRUE(has_text) << "page " << p;
    }
    for (int row = 1; row <= 25; row += 6)
      for (int col = 0; col < 80; ++col)
        ASSERT_EQ(r.character(row, col), c.page_image(1)[std::size_t((row - 1) * 80 + col) * 2])
            << "page 1 on screen, row " << row << " column " << col;
  }
}

}  // namespace
}  // namespace kelvo::fixture
