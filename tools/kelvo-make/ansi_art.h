// ANSI art (.ans): code page 437 text with the escape sequences of DOS's
// ANSI.SYS, as art editors write it.
//
// Read: SGR colours (0 reset, 1 bold = bright ink, 5/6 blink = bright paper,
// 22, 25, 30-37, 39, 40-47, 49; 7 and 27 swap ink and paper), cursor moves
// CUU/CUD/CUF/CUB (A/B/C/D), CUP (H and f), ESC[s / ESC[u, ESC[2J (clear and
// home), ESC[K (erase to the end of the line); other sequences are skipped.
// CR returns to column 0, LF goes to the next line at column 0, TAB to the
// next multiple of 8; every other byte is a glyph. Writing the last column
// wraps to the next line. Lines are as wide as the SAUCE record's character
// width says (80 when it says nothing), as an ANSI viewer set to that width
// lays them out: art drawn 40 columns wide wraps at column 40, art drawn 132
// wide at column 132, and the columns behind the page's 80 are cut (and
// counted). A file that is valid UTF-8 and holds box-drawing or block
// characters is UTF-8 art (as today's editors save it) and is converted to
// code page 437 first, typographic punctuation to its nearest form. The
// SAUCE record (with its comment block) and everything from the first ^Z on
// are not drawn. Rows 25 and beyond start further pages.
//
// Attributes are taken as they stand: bold sets ink bit 3, blink or a bright
// background sets bit 7, which in the magazine selects its own font. Cells
// that end up with bit 7 are reported (unless the page says that is meant),
// never changed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/kelvo-make/diagnostics.h"
#include "tools/kelvo-make/le_bytes.h"
#include "tools/kelvo-make/screen_page.h"

namespace kelvo::make {

// How many pages one source may make at most (the reader's PageStore).
constexpr int kMaxPagesPerArticle = 15;

// What a SAUCE record says that bears on how the reader shows the art.
struct SauceInfo {
  bool present = false;
  bool ice_colours = false;  // bit 7 of an attribute means a bright background, not blink
  unsigned width = 0;        // columns the art was drawn for; 0: not said
  std::string font;          // e.g. "IBM VGA"; empty: not said
};
SauceInfo read_sauce(std::span<const std::uint8_t> data);

struct AnsiReadResult {
  std::vector<ScreenPage> pages;
  // Where the first cell with bit 7 was written (file line:column), and how
  // many such cells there are.
  SourcePos first_bit7;
  int bit7_cells = 0;
  bool utf8 = false;  // the file was UTF-8 (found by its box drawing) and converted
  SauceInfo sauce;
  int columns = 80;  // where lines wrap: the SAUCE record's width, or 80
  // Cells written behind column 80 that would show something (a glyph, or
  // a paper other than black), which the page cannot hold; and where the
  // first of them was written.
  int cut_cells = 0;
  SourcePos first_cut;
};

AnsiReadResult read_ansi(std::span<const std::uint8_t> data, const std::string& file);

// The file without its SAUCE record, comment block and ^Z tail.
std::span<const std::uint8_t> strip_sauce(std::span<const std::uint8_t> data);

// Writes a page as ANSI art (80 cells a row, wrapping, with a SAUCE record
// that asks viewers for bright backgrounds instead of blink). Characters the
// ANSI reader takes as controls (TAB, LF, CR, ^Z, ESC) come out as spaces;
// the .bin beside it is the exact page.
Bytes write_ansi(const ScreenPage& page, const std::string& title);

}  // namespace kelvo::make
