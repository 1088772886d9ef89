// Prose pages (.txt): UTF-8 text with a small markup, word-wrapped and laid
// out on pages of their own. The markup, line by line:
//
//   # Heading          a heading in the magazine's own font, yellow
//   ## Subheading      a subheading in light cyan
//   - item             a list item with a bullet; its lines hang under the text
//   | text             kept as it stands (no wrapping); for tables and key lists
//   @center text       centred
//   ---                a rule across the page
//   @page              the next line starts a new page
//   (blank line)       ends a paragraph; one blank row on the page
//   other lines        joined into paragraphs and wrapped at word boundaries
//
// Inside any line: {yellow} sets the ink, {white on blue} ink and paper (the
// ROM font has 8 papers: black ... lightgray), {own lightred} switches to the
// magazine's own font (its inks are the bright eight; its papers all 16),
// {/} goes back to the line's usual colour, {{ is a literal brace.
// Colour names: black blue green cyan red magenta brown lightgray darkgray
// lightblue lightgreen lightcyan lightred lightmagenta yellow white.
//
// Text runs from column 2 to column 77 and from row 1 to row 24, so each
// page keeps a margin; a heading never ends a page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/kelvo-make/diagnostics.h"
#include "tools/kelvo-make/screen_page.h"

namespace kelvo::make {

constexpr int kTextLeft = 2;
constexpr int kTextWidth = 76;
constexpr int kTextTop = 1;
constexpr int kTextRows = 24;

constexpr std::uint8_t kBodyAttribute = 0x07;        // light grey on black
constexpr std::uint8_t kHeadingAttribute = 0xE0;     // own font, yellow on black
constexpr std::uint8_t kSubheadingAttribute = 0x0B;  // light cyan on black
constexpr std::uint8_t kRuleAttribute = 0x08;        // dark grey on black
constexpr std::uint8_t kBulletAttribute = 0x0E;      // yellow on black

// Lays out a text file; errors name `file`, line and column.
std::vector<ScreenPage> layout_text(std::string_view utf8, const std::string& file);
// The same, after check_utf8_text: typographic punctuation is warned about
// once per kind, and every character without a form is reported at once.
std::vector<ScreenPage> layout_text(std::string_view utf8, const std::string& file, Diagnostics& diagnostics);

}  // namespace kelvo::make
