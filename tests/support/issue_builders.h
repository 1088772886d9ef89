// Small issues for the content tests.
#pragma once

#include <string>
#include <vector>

#include "tests/support/archive_writer.h"

namespace kelvo::fixture {

// The character that fills page p (from 1) of entry e in a `numbered_issue`:
// each page of the issue is told apart by it.
inline std::uint8_t page_mark(int entry, int page) { return std::uint8_t(0x21 + entry * 16 + page); }
// Its screen attribute: text in font block 0 on a background that varies by page.
inline std::uint8_t page_attribute(int page) { return std::uint8_t(((page & 7) << 4) | 0x07); }

// One entry for each element of `page_counts`, titled "Entry <e>", page p
// filled with page_mark(e, p); pages with an odd number have a picture.
inline ArchiveWriter numbered_issue(const std::vector<int>& page_counts, std::uint16_t key = 0x4B17) {
  ArchiveWriter w;
  w.key = key;
  for (std::size_t e = 0; e < page_counts.size(); ++e) {
    FixtureEntry entry;
    entry.title = "Entry " + std::to_string(e);
    for (int p = 1; p <= page_counts[e]; ++p) {
      FixturePage page;
      page.screen = ScreenPage::filled(page_mark(int(e), p), page_attribute(p));
      page.picture_offset = (p % 2 == 1) ? std::uint32_t(0x10000 + e * 0x100 + std::size_t(p)) : 0;
      entry.pages.push_back(page);
    }
    w.entries.push_back(entry);
  }
  return w;
}

// Pages whose every cell tells page and column: the character is 30h plus
// the column, the screen attribute 16 x entry + page (all in font block 0
// or 1, whichever the low nibble selects: the reader does not care).
inline std::uint8_t slide_attribute(int entry, int page) { return std::uint8_t(entry * 16 + page); }

inline ArchiveWriter slide_issue(const std::vector<int>& page_counts) {
  ArchiveWriter w;
  for (std::size_t e = 0; e < page_counts.size(); ++e) {
    FixtureEntry entry;
    entry.title = "Article " + std::to_string(e);
    for (int p = 1; p <= page_counts[e]; ++p) {
      FixturePage page;
      page.screen = ScreenPage::column_numbered(0x30, slide_attribute(int(e), p));
      page.picture_offset = p == 2 ? 0x777 : 0;
      entry.pages.push_back(page);
    }
    w.entries.push_back(entry);
  }
  return w;
}

}  // namespace kelvo::fixture
