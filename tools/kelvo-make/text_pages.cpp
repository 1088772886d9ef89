/*
 * Lays out marked-up UTF-8 text as 80 x 25 screen pages. layout_text splits the source into lines
 * and sorts each by its prefix. Plain and bullet lines are gathered into paragraphs, which
 * wrap_words breaks to the text width, and render_inline turns colour markup into cells. Every
 * result becomes a LaidLine in a Layout. paginate then places those lines on pages, moving short
 * paragraphs and headings with what follows, and it returns at least one page.
 */
#include "tools/kelvo-make/text_pages.h"

#include <array>
#include <cstdint>
#include <optional>

#include "tools/kelvo-make/cp437.h"
#include "tools/kelvo-make/diagnostics.h"

namespace kelvo::make {
namespace {

struct Cell {
  std::uint8_t ch;
  std::uint8_t attr;
};
using Line = std::vector<Cell>;

constexpr std::array<std::string_view, 16> kColourNames = {
    "black",   "blue",     "green",     "cyan",      "red",     "magenta",
    "brown",   "lightgray", "darkgray", "lightblue", "lightgreen", "lightcyan",
    "lightred", "lightmagenta", "yellow", "white"};

std::optional<int> colour_number(std::string_view name) {
  // Both spellings map to the table's names, so lightgrey and lightgray both give 7.
  if (name == "lightgrey") name = "lightgray";
  if (name == "darkgrey") name = "darkgray";
  for (std::size_t i = 0; i < kColourNames.size(); ++i)
    if (kColourNames[i] == name) return static_cast<int>(i);
  return std::nullopt;
}

std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  // Runs of spaces make no empty words: "  red  on blue" gives red, on, blue.
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// Turns one source line's text (markup included) into cells. `column0` is
// the source column of text[0], for messages.
Line render_inline(std::string_view text, std::uint8_t base, const SourcePos& line_pos,
                   int column0) {
  Line cells;
  std::uint8_t attr = base;
  int column = column0;
  for (std::size_t i = 0; i < text.size();) {
    const SourcePos at{line_pos.file, line_pos.line, column};
    // {{ stands for a brace: one '{' cell for two source columns.
    if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '{') {
      cells.push_back({'{', attr});
      i += 2;
      column += 2;
      continue;
    }
    if (text[i] == '{') {
      const std::size_t close = text.find('}', i);
      if (close == std::string_view::npos) throw MakeError(at, "'{' without '}' (write {{ for a brace)");
      const std::string_view inside = text.substr(i + 1, close - i - 1);
      if (inside == "/") {
        attr = base;
      } else {
        std::vector<std::string_view> words = split_words(inside);
        bool own = false;
        if (!words.empty() && words[0] == "own") {
          own = true;
          words.erase(words.begin());
        }
        // paper starts as black, so {red} alone is red on black; any word count other than 1, or 3
        // with "on" in the middle, leaves ink empty and is rejected.
        std::optional<int> ink, paper = 0;
        if (words.size() == 1 || (words.size() == 3 && words[1] == "on")) {
          ink = colour_number(words[0]);
          if (words.size() == 3) paper = colour_number(words[2]);
        }
        if (!ink || !paper)
          throw MakeError(at, "unknown colour markup {" + std::string(inside) +
                                  "}: write {ink}, {ink on paper}, {own ink} or {/}");
        if (own) {
          if (*ink < 8) throw MakeError(at, "the magazine's own font draws in the bright inks only (darkgray ... white)");
          // Own-font attribute with ink in the high nibble: {own yellow on blue} gives 14 << 4 | 1
          // = 0xE1, bit 7 set because ink is at least 8.
          attr = static_cast<std::uint8_t>((*ink << 4) | *paper);
        } else {
          if (*paper > 7) throw MakeError(at, "the ROM font has the papers black ... lightgray only; use {own ...} for bright papers");
          // ROM attribute with ink in the low nibble: {yellow on blue} gives 14 | 1 << 4 = 0x1E.
          attr = static_cast<std::uint8_t>(*ink | (*paper << 4));
        }
      }
      // Skips the whole markup, braces included, so later messages report the right source column.
      column += static_cast<int>(close - i + 1);
      i = close + 1;
      continue;
    }
    const Utf8Char c = decode_utf8(text, i);
    if (c.length == 0) throw MakeError(at, "malformed UTF-8");
    // Typographic punctuation may take more than one cell ("..." for U+2026).
    for (char code : utf8_to_cp437(text.substr(i, c.length), at)) cells.push_back({static_cast<std::uint8_t>(code), attr});
    i += c.length;
    // The column counts characters, not bytes or cells, even when one character becomes several
    // cells.
    ++column;
  }
  return cells;
}

// Greedy wrap at spaces; continuation lines hang by `hang` columns; a word
// wider than a whole line is broken. Spaces keep the colour they had, so a
// coloured background runs on between the words.
void wrap_words(const Line& text, std::vector<Line>& out, int width, int hang) {
  Line line;
  int indent = 0;
  const auto emit = [&] {
    // The first line has indent 0; every later line starts with `hang` spaces.
    Line full(indent, Cell{' ', kBodyAttribute});
    full.insert(full.end(), line.begin(), line.end());
    out.push_back(std::move(full));
    line.clear();
    indent = hang;
  };
  std::uint8_t space_attr = kBodyAttribute;
  for (std::size_t i = 0; i < text.size();) {
    // Spaces are not copied; the attribute of the last space before a word colours the single
    // space placed ahead of it.
    if (text[i].ch == ' ') {
      space_attr = text[i].attr;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end].ch != ' ') ++end;
    while (i < end) {
      // Room left after the words already on the line and one separating space; with width 10,
      // indent 0 and 3 cells used, room is 10 - 0 - 3 - 1 = 6.
      const int room = width - indent - static_cast<int>(line.size()) - (line.empty() ? 0 : 1);
      const int length = static_cast<int>(end - i);
      if (length <= room) {
        if (!line.empty()) line.push_back({' ', space_attr});
        line.insert(line.end(), text.begin() + i, text.begin() + end);
        i = end;
      } else if (line.empty()) {
        line.insert(line.end(), text.begin() + i, text.begin() + i + room);
        i += room;
        emit();
      } else {
        // The word does not fit behind the words already there, so the line ends and the same word
        // is tried again on a fresh line.
        emit();
      }
    }
  }
  if (!line.empty()) emit();
}

enum class Kind { kBlank, kText, kHeading, kPageBreak };
struct LaidLine {
  Kind kind;
  Line cells;
  int block = 0;  // lines of one paragraph share a number; 0: a line of its own
};

// A paragraph of at most this many lines is not split across pages.
constexpr int kKeepTogether = 8;

class Layout {
 public:
  void add(LaidLine line) { lines_.push_back(std::move(line)); }

  std::vector<ScreenPage> paginate() const {
    std::vector<ScreenPage> pages;
    int row = kTextRows;  // forces a new page at the first line
    const auto new_page = [&] {
      pages.emplace_back();
      row = 0;
    };
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const LaidLine& l = lines_[i];
      if (l.kind == Kind::kPageBreak) {
        row = kTextRows;
        continue;
      }
      if (l.kind == Kind::kBlank) {
        if (row > 0 && row < kTextRows) ++row;  // no blank rows at a page's top
        continue;
      }
      // A short paragraph moves to the next page whole rather than split, and
      // a heading goes with the blank rows and the paragraph (or first line)
      // behind it.
      const auto block_length = [&](std::size_t at) {
        // Counts the consecutive lines sharing this block number; a paragraph longer than
        // kKeepTogether counts as 1, so it may split across pages.
        int length = 1;
        if (lines_[at].block != 0) {
          length = 0;
          while (at + length < lines_.size() && lines_[at + length].block == lines_[at].block) ++length;
          if (length > kKeepTogether) length = 1;
        }
        return length;
      };
      int needed = 1;
      if (l.kind == Kind::kHeading) {
        std::size_t next = i + 1;
        while (next < lines_.size() && lines_[next].kind == Kind::kBlank) ++next;
        if (next < lines_.size() && lines_[next].kind == Kind::kText)
          needed = static_cast<int>(next - i) + block_length(next);
      } else if (l.block != 0 && (i == 0 || lines_[i - 1].block != l.block)) {
        // Only a paragraph's first line asks for room; its later lines just follow on the rows
        // kept for them.
        needed = block_length(i);
      }
      if (row + needed > kTextRows) new_page();
      ScreenPage& page = pages.back();
      // Cells beyond kTextWidth are dropped.
      for (std::size_t c = 0; c < l.cells.size() && c < static_cast<std::size_t>(kTextWidth); ++c) {
        page.ch(kTextTop + row, kTextLeft + static_cast<int>(c)) = l.cells[c].ch;
        page.attr(kTextTop + row, kTextLeft + static_cast<int>(c)) = l.cells[c].attr;
      }
      ++row;
    }
    // Empty input still gives one blank page.
    if (pages.empty()) pages.emplace_back();
    return pages;
  }

 private:
  std::vector<LaidLine> lines_;
};

}  // namespace

std::vector<ScreenPage> layout_text(std::string_view text, const std::string& file, Diagnostics& diagnostics) {
  // The whole text is checked first, with findings going to `diagnostics`, then laid out exactly
  // as by the other overload.
  check_utf8_text(text, SourcePos{file, 1, 1}, diagnostics);
  return layout_text(text, file);
}

std::vector<ScreenPage> layout_text(std::string_view text, const std::string& file) {
  Layout layout;
  std::vector<std::string> source_lines;
  {
    std::size_t start = 0;
    // Using <= keeps a final empty line after a trailing '\n', and gives empty text one empty
    // line.
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string line(text.substr(start, end - start));
      // Drops the '\r' of CRLF line ends.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      for (char& c : line)
        if (c == '\t') c = ' ';
      source_lines.push_back(std::move(line));
      if (end == text.size()) break;
      start = end + 1;
    }
    // A leading byte-order mark is no text.
    if (!source_lines.empty() && source_lines[0].rfind("\xEF\xBB\xBF", 0) == 0)
      source_lines[0].erase(0, 3);
  }

  // The paragraph being gathered: its cells and its hanging indent.
  Line paragraph;
  int block = 0;
  int hang = 0;
  bool in_paragraph = false;
  // Wraps the gathered paragraph and gives all of its lines one new block number, so paginate can
  // keep it together; it does nothing when no paragraph is open.
  const auto flush = [&] {
    if (!in_paragraph) return;
    std::vector<Line> wrapped;
    wrap_words(paragraph, wrapped, kTextWidth, hang);
    ++block;
    for (Line& l : wrapped) layout.add({Kind::kText, std::move(l), block});
    paragraph.clear();
    hang = 0;
    in_paragraph = false;
  };

  for (std::size_t n = 0; n < source_lines.size(); ++n) {
    const std::string& s = source_lines[n];
    const SourcePos pos{file, static_cast<int>(n) + 1, 1};
    std::string_view v = s;
    const auto starts = [&](std::string_view prefix) { return v.substr(0, prefix.size()) == prefix; };
    // A line of only spaces, after tabs became spaces, is blank and ends any open paragraph.
    const bool blank = v.find_first_not_of(' ') == std::string_view::npos;
    if (blank) {
      flush();
      layout.add({Kind::kBlank, {}});
    } else if (v == "@page") {
      flush();
      layout.add({Kind::kPageBreak, {}});
    } else if (v == "---") {
      flush();
      // A rule is kTextWidth cells of character 0xC4 in kRuleAttribute, added as text with block
      // 0, so it belongs to no paragraph.
      layout.add({Kind::kText, Line(kTextWidth, Cell{0xC4, kRuleAttribute})});
    } else if (starts("## ")) {
      flush();
      // The last argument is the source column of the text after the marker: "## " takes three
      // columns, so 4.
      layout.add({Kind::kHeading, render_inline(v.substr(3), kSubheadingAttribute, pos, 4)});
    } else if (starts("# ")) {
      flush();
      layout.add({Kind::kHeading, render_inline(v.substr(2), kHeadingAttribute, pos, 3)});
    } else if (starts("|")) {
      flush();
      Line cells = render_inline(v.substr(1), kBodyAttribute, pos, 2);
      // '|' lines are kept as written, not wrapped, so an over-long one is an error that names the
      // whole line (column 0).
      if (cells.size() > static_cast<std::size_t>(kTextWidth))
        throw MakeError(SourcePos{file, pos.line, 0},
                        "a '|' line holds " + std::to_string(cells.size()) +
                            " characters; a page line holds " + std::to_string(kTextWidth));
      layout.add({Kind::kText, std::move(cells)});
    } else if (starts("@center ")) {
      flush();
      Line cells = render_inline(v.substr(8), kBodyAttribute, pos, 9);
      if (cells.size() > static_cast<std::size_t>(kTextWidth))
        throw MakeError(SourcePos{file, pos.line, 0}, "a centred line is wider than the page");
      // Left padding is half the spare width, rounded down: 5 cells in a width of 10 get 2 spaces.
      Line centred((kTextWidth - cells.size()) / 2, Cell{' ', kBodyAttribute});
      centred.insert(centred.end(), cells.begin(), cells.end());
      layout.add({Kind::kText, std::move(centred)});
    } else if (starts("- ")) {
      flush();
      // A bullet always opens a new paragraph whose wrapped lines hang 2 columns; plain lines
      // after it join the same paragraph.
      in_paragraph = true;
      hang = 2;
      paragraph.push_back({0x07, kBulletAttribute});  // the PC's bullet glyph
      paragraph.push_back({' ', kBodyAttribute});
      Line cells = render_inline(v.substr(2), kBodyAttribute, pos, 3);
      paragraph.insert(paragraph.end(), cells.begin(), cells.end());
    } else if (starts("@")) {
      // Reached only by @ lines other than exactly "@page" or "@center ...".
      throw MakeError(pos, "unknown directive '" + s + "' (known: @page, @center)");
    } else {
      // Consecutive plain lines join one paragraph with a single space between them.
      if (in_paragraph) paragraph.push_back({' ', kBodyAttribute});
      in_paragraph = true;
      Line cells = render_inline(v, kBodyAttribute, pos, 1);
      paragraph.insert(paragraph.end(), cells.begin(), cells.end());
    }
  }
  // Closes a paragraph still open when the text ends.
  flush();
  return layout.paginate();
}

}  // namespace kelvo::make
