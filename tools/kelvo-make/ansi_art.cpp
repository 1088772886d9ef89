/*
 * Converts ANSI art into 80 x 25 screen pages and writes a page back as ANSI. read_ansi drops a
 * trailing SAUCE record and everything from the first end-of-file byte, and re-encodes UTF-8 art
 * as code page 437 when it uses box drawing. It then runs a cursor over the bytes: controls and
 * CSI sequences move the cursor or change a Pen, whose attribute() gives each cell's attribute,
 * and every other byte is put on a Canvas that adds pages as rows reach them. The Canvas also
 * counts visible cells past column 80 and cells whose attribute has bit 7 set, keeping the source
 * position of the first of each. write_ansi emits one page, changing the rendition only where the
 * attribute changes, and appends its own SAUCE record.
 */
#include "tools/kelvo-make/ansi_art.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "tools/kelvo-make/cp437.h"

namespace kelvo::make {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kEof = 0x1A;
constexpr std::size_t kSauceBytes = 128;
// The deepest row allowed: pages per article times 25 rows.
constexpr int kMaxRows = kPageRows * kMaxPagesPerArticle;

// ANSI colour numbers run red-green-yellow, the PC's blue-green-cyan.
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Pen {
  int ink = 7, paper = 0;  // ANSI colour numbers through kAnsiToPc
  bool bold = false, blink = false, reverse = false;

  // The foreground goes in the low nibble with bold as bit 3, the background in the high nibble
  // with blink as bit 7, and reverse swaps the colours before those bits are added. For example,
  // ink 1, bold and paper 4 give foreground 4 | 8 = 12 and background 1, so 0x1C.
  std::uint8_t attribute() const {
    int fg = kAnsiToPc[ink], bg = kAnsiToPc[paper];
    if (reverse) std::swap(fg, bg);
    return static_cast<std::uint8_t>((fg | (bold ? 8 : 0)) | ((bg | (blink ? 8 : 0)) << 4));
  }
};

// A bare ESC[m resets the pen. Parameters apply in order, so "1;0" ends as the default pen and
// "0;1" as bold.
void apply_sgr(Pen& pen, const std::vector<int>& params) {
  if (params.empty()) {
    pen = Pen{};
    return;
  }
  for (int p : params) {
    if (p == 0) pen = Pen{};
    else if (p == 1) pen.bold = true;
    else if (p == 5 || p == 6) pen.blink = true;
    else if (p == 7) pen.reverse = true;
    else if (p == 22) pen.bold = false;
    else if (p == 25) pen.blink = false;
    else if (p == 27) pen.reverse = false;
    else if (p >= 30 && p <= 37) pen.ink = p - 30;
    else if (p == 39) pen.ink = 7;
    else if (p >= 40 && p <= 47) pen.paper = p - 40;
    else if (p == 49) pen.paper = 0;
    // Other renditions (underline, conceal, 256 colours) have no VGA text form.
  }
}

// A cell shows nothing when it is a blank glyph on black paper.
bool shows_something(std::uint8_t ch, std::uint8_t attribute) {
  // Space, 0x00 and 0xFF count as blank glyphs, and a blank shows only when any bit of the high
  // nibble is set.
  const bool blank_glyph = ch == ' ' || ch == 0x00 || ch == 0xFF;
  return !blank_glyph || (attribute & 0xF0) != 0;
}

class Canvas {
 public:
  // A cell past the page's last column is never stored and is counted as cut only if it would
  // show. A row past the limit throws, and pages are added until the row fits: row 30 needs a
  // second page and lands on its row 5.
  void put(int row, int col, std::uint8_t ch, std::uint8_t attribute, const SourcePos& at) {
    if (col >= kPageColumns) {
      if (shows_something(ch, attribute)) cut(1, at);
      return;
    }
    if (row >= kMaxRows)
      throw MakeError(at, "the art reaches row " + std::to_string(row + 1) + "; an article holds " +
                              std::to_string(kMaxPagesPerArticle) + " pages of 25 rows");
    while (static_cast<int>(pages_.size()) * kPageRows <= row) pages_.emplace_back();
    ScreenPage& page = pages_[row / kPageRows];
    page.ch(row % kPageRows, col) = ch;
    page.attr(row % kPageRows, col) = attribute;
    // The first cell with attribute bit 7 set records where in the source it came from.
    if (attribute & 0x80) {
      if (result_.bit7_cells++ == 0) result_.first_bit7 = at;
    }
  }
  // `cells` cells behind the page's last column that showed something.
  void cut(int cells, const SourcePos& at) {
    // Counts of zero or less are ignored, so callers may pass a width difference that comes out
    // negative.
    if (cells <= 0) return;
    if (result_.cut_cells == 0) result_.first_cut = at;
    result_.cut_cells += cells;
  }
  // Moves the state out, so a Canvas gives its result once.
  AnsiReadResult finish() {
    result_.pages = std::move(pages_);
    return std::move(result_);
  }

 private:
  std::vector<ScreenPage> pages_;
  AnsiReadResult result_;
};

}  // namespace

// The last 128 bytes form a SAUCE record when they begin with "SAUCE00". Byte 104 gives the number
// of 64-byte comment lines that sit before it behind a 5-byte "COMNT" tag, so two lines remove 133
// bytes more. The data is then cut at the first 0x1A.
std::span<const std::uint8_t> strip_sauce(std::span<const std::uint8_t> data) {
  if (data.size() >= kSauceBytes &&
      std::memcmp(data.data() + data.size() - kSauceBytes, "SAUCE00", 7) == 0) {
    const std::size_t sauce_at = data.size() - kSauceBytes;
    std::size_t end = sauce_at;
    const std::size_t comment_lines = data[sauce_at + 104];
    const std::size_t comment_bytes = 5 + 64 * comment_lines;
    // The comment block is removed only when it fits before the record and its tag matches;
    // otherwise only the record is cut.
    if (comment_lines > 0 && comment_bytes <= sauce_at &&
        std::memcmp(data.data() + sauce_at - comment_bytes, "COMNT", 5) == 0)
      end = sauce_at - comment_bytes;
    data = data.first(end);
  }
  const auto eof = std::find(data.begin(), data.end(), kEof);
  return data.first(static_cast<std::size_t>(eof - data.begin()));
}

// Takes the data before stripping, because strip_sauce removes the record. Art that is not
// character ANSI keeps the default width, flags and font, with only present set.
SauceInfo read_sauce(std::span<const std::uint8_t> data) {
  SauceInfo info;
  if (data.size() < kSauceBytes || std::memcmp(data.data() + data.size() - kSauceBytes, "SAUCE00", 7) != 0) return info;
  const auto sauce = data.last(kSauceBytes);
  info.present = true;
  constexpr std::size_t kDataType = 94, kFileType = 95, kWidth = 96, kFlags = 105, kFontName = 106, kFontNameBytes = 22;
  const bool character_ansi = sauce[kDataType] == 1 && (sauce[kFileType] == 1 || sauce[kFileType] == 0);
  if (!character_ansi) return info;
  info.width = get16(sauce, kWidth);
  info.ice_colours = (sauce[kFlags] & 1) != 0;
  // The font name is at most 22 bytes and ends at the first NUL.
  for (std::size_t i = 0; i < kFontNameBytes && sauce[kFontName + i] != 0; ++i)
    info.font += static_cast<char>(sauce[kFontName + i]);
  return info;
}

// The whole input must decode as UTF-8, and a single bad sequence gives false. Pure ASCII with no
// box drawing also gives false, so it takes the code page 437 path unchanged.
bool is_utf8_art(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  bool box_drawing = false;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    if (c.length == 0) return false;
    if (c.cp >= 0x2500 && c.cp <= 0x259F) box_drawing = true;  // box drawing and blocks
    i += static_cast<std::size_t>(c.length);
  }
  return box_drawing;
}

// Tries a direct code page 437 mapping first, then a typographic replacement of one or more bytes,
// and otherwise throws. Line and column count characters, so the error points at the character in
// the UTF-8 source.
Bytes utf8_art_to_cp437(std::span<const std::uint8_t> data, const std::string& file) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  Bytes out;
  int line = 1, column = 1;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    if (c.cp < 0x80) {
      out.push_back(static_cast<std::uint8_t>(c.cp));  // ESC, controls and ASCII as they stand
    } else if (const auto code = unicode_to_cp437(c.cp)) {
      out.push_back(*code);
    } else if (const auto form = typographic_form(c.cp)) {
      for (const char* p = form->cp437; *p; ++p) out.push_back(static_cast<std::uint8_t>(*p));
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c.cp));
      throw MakeError(SourcePos{file, line, column}, "character " + std::string(hex) + " has no code page 437 form");
    }
    i += static_cast<std::size_t>(c.length);
    if (c.cp == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return out;
}

AnsiReadResult read_ansi(std::span<const std::uint8_t> raw, const std::string& file) {
  std::span<const std::uint8_t> data = strip_sauce(raw);
  // Art saved by today's editors is UTF-8; its box drawing gives it away
  // (in code page 437 those bytes would be mojibake like "ÔöÇ").
  Bytes converted;
  const bool utf8 = is_utf8_art(data);
  if (utf8) {
    converted = utf8_art_to_cp437(data, file);
    data = converted;
  }
  // Lines are as wide as the art was drawn, as a viewer set to that width
  // shows them; the page holds the first 80 columns of them.
  const SauceInfo sauce = read_sauce(raw);
  const int columns = sauce.width > 0 ? static_cast<int>(sauce.width) : kPageColumns;
  Canvas canvas;
  Pen pen;
  int row = 0, col = 0, saved_row = 0, saved_col = 0;
  int line = 1, line_start = 0;
  // The column counts bytes from the line start in the data being read, which for UTF-8 art is the
  // converted data.
  const auto pos = [&](std::size_t i) {
    return SourcePos{file, line, static_cast<int>(i) - line_start + 1};
  };

  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::uint8_t b = data[i];
    // CR returns to column 0 without moving down, and LF moves down and to column 0, so CRLF is
    // one new line.
    if (b == '\r') {
      col = 0;
    } else if (b == '\n') {
      ++row;
      col = 0;
      ++line;
      line_start = static_cast<int>(i) + 1;
    } else if (b == '\t') {
      // Tab stops fall every 8 columns, clamped to the last column: column 5 goes to 8, and column
      // 77 of 80 goes to 79.
      col = std::min(columns - 1, (col / 8 + 1) * 8);
    } else if (b == kEsc && i + 1 < data.size() && data[i + 1] == '[') {
      const std::size_t start = i;
      std::size_t j = i + 2;
      std::vector<int> params;
      int value = -1;
      while (j < data.size() && (std::isdigit(data[j]) || data[j] == ';' || data[j] == '?' ||
                                 data[j] == '=')) {
        // Digits build up a value capped at 9999, an empty field before ';' counts as 0, and '?'
        // and '=' are skipped, so "ESC[;5H" gives {0, 5}.
        if (std::isdigit(data[j])) value = std::min(9999, std::max(value, 0) * 10 + (data[j] - '0'));
        else if (data[j] == ';') {
          params.push_back(std::max(value, 0));
          value = -1;
        }
        ++j;
      }
      // A value is added only if digits follow the last ';', so "ESC[1;m" gives {1}.
      if (value >= 0) params.push_back(value);
      if (j >= data.size()) throw MakeError(pos(start), "escape sequence cut short by the end of the file");
      const std::uint8_t final_byte = data[j];
      // Cursor moves go 1 when the count is absent or 0.
      const int n = params.empty() || params[0] == 0 ? 1 : params[0];
      switch (final_byte) {
        case 'm': apply_sgr(pen, params); break;
        case 'A': row = std::max(0, row - n); break;
        // Moving down has no limit here, and the row limit is checked only when a cell is put.
        case 'B': row += n; break;
        case 'C': col = std::min(columns - 1, col + n); break;
        case 'D': col = std::max(0, col - n); break;
        case 'H':
        case 'f':
          // Positions are 1-based, and missing or zero becomes 1. The column is clamped before
          // subtracting, so ESC[5;200H on 80 columns gives row 4, column 79.
          row = (params.size() >= 1 && params[0] > 0 ? params[0] : 1) - 1;
          col = std::min(columns, params.size() >= 2 && params[1] > 0 ? params[1] : 1) - 1;
          break;
        case 's': saved_row = row; saved_col = col; break;
        case 'u': row = saved_row; col = saved_col; break;
        case 'J':
          // Only ESC[2J acts, and it only homes the cursor: cells already drawn stay.
          if (!params.empty() && params[0] == 2) { row = 0; col = 0; }
          break;
        case 'K':
          // Fills the visible part of the line from the cursor with spaces in the current pen. If
          // such a blank would show, the width past column 80 counts as cut: 80 cells for art 160
          // wide, none for art 80 wide.
          for (int c = col; c < std::min(columns, kPageColumns); ++c) canvas.put(row, c, ' ', pen.attribute(), pos(start));
          if (shows_something(' ', pen.attribute())) canvas.cut(columns - std::max(col, kPageColumns), pos(start));
          break;
        default: break;  // modes (ESC[?7h and the like) change nothing on a page
      }
      // Setting i to the final byte lets the loop's increment step past it.
      i = j;
    } else {
      canvas.put(row, col, b, pen.attribute(), pos(i));
      // Wrapping happens at the art's width, not at the page's 80 columns.
      if (++col == columns) {
        col = 0;
        ++row;
      }
    }
  }
  AnsiReadResult result = canvas.finish();
  result.utf8 = utf8;
  result.sauce = sauce;
  result.columns = columns;
  // Art with no cells still gives one blank page.
  if (result.pages.empty()) result.pages.emplace_back();
  return result;
}

// Each rendition starts from 0, so no bold or blink carries over, and current = -1 makes the first
// cell emit one. No line breaks are written; the rows follow each other at 80 columns each.
Bytes write_ansi(const ScreenPage& page, const std::string& title) {
  static constexpr std::uint8_t kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The art is text: it is composed as a string and becomes bytes once,
  // with the SAUCE record behind it.
  std::string art = "\x1b[0m\x1b[2J";
  int current = -1;
  for (int r = 0; r < kPageRows; ++r) {
    for (int c = 0; c < kPageColumns; ++c) {
      const std::uint8_t a = page.attr(r, c);
      if (a != current) {
        art += "\x1b[0";
        if (a & 0x08) art += ";1";
        // Bit 7 is written as blink, which apply_sgr reads back into bit 7.
        if (a & 0x80) art += ";5";
        // For example, 0x1E has foreground 14, which is bit 3 plus 6 and gives ";1;33", and
        // background 1, which gives ";44", so the result is "\x1b[0;1;33;44m".
        art += ";3" + std::to_string(kPcToAnsi[a & 7]) + ";4" + std::to_string(kPcToAnsi[(a >> 4) & 7]) + "m";
        current = a;
      }
      std::uint8_t ch = page.ch(r, c);
      // Bytes that read_ansi treats as controls are written as spaces so they cannot move the
      // cursor.
      if (ch == '\t' || ch == '\n' || ch == '\r' || ch == kEof || ch == kEsc) ch = ' ';
      art += static_cast<char>(ch);
    }
  }
  art += "\x1b[0m";
  // The recorded size covers only the art, not the end-of-file byte or the record.
  const std::uint32_t file_size = static_cast<std::uint32_t>(art.size());
  art += static_cast<char>(kEof);
  Bytes out(art.begin(), art.end());
  // SAUCE: character art, ANSi, 80 x 25, iCE colours (bright backgrounds).
  Bytes sauce(kSauceBytes, ' ');
  std::memcpy(sauce.data(), "SAUCE00", 7);
  // The title takes at most 35 bytes; the rest of its field stays spaces.
  for (std::size_t k = 0; k < std::min<std::size_t>(title.size(), 35); ++k) sauce[7 + k] = title[k];
  std::memcpy(sauce.data() + 42, "kelvo-make", 10);
  std::memcpy(sauce.data() + 82, "19940101", 8);
  set32(sauce, 90, file_size);
  sauce[94] = 1;  // data type: character
  sauce[95] = 1;  // file type: ANSi
  set16(sauce, 96, kPageColumns);
  set16(sauce, 98, kPageRows);
  set16(sauce, 100, 0);
  set16(sauce, 102, 0);
  sauce[104] = 0;  // no comment lines
  sauce[105] = 1;  // iCE colour: bright backgrounds, no blink
  // Everything from byte 106 on is zero, so read_sauce finds an empty font name.
  std::fill(sauce.begin() + 106, sauce.end(), 0);
  out.insert(out.end(), sauce.begin(), sauce.end());
  return out;
}

}  // namespace kelvo::make
