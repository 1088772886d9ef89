/*
 * Reads and writes the cell-map text form of an 80 x 30 screen template. parse_frame_text works
 * line by line: section headers switch the current Section, legend lines fill two maps from symbol
 * to byte, and grid lines write the even (character) or odd (attribute) byte of each cell, with a
 * separate row count for each layer. Symbols are looked up as each grid line is read, so a legend
 * entry counts only for grid lines below it. format_frame_text picks legend symbols that cannot
 * clash with literal characters, then writes both legends and both layers in the order the parser
 * needs.
 */
#include "tools/kelvo-data/frame_text.h"

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "tools/kelvo-data/text_lines.h"

namespace kelvo::tools {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Accepts exactly two hex digits, in either case.
std::optional<std::uint8_t> hex_byte(std::string_view s) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (s.size() != 2 || digit(s[0]) < 0 || digit(s[1]) < 0) return std::nullopt;
  return std::uint8_t(digit(s[0]) * 16 + digit(s[1]));
}

// Space counts as printable here; the legend rule refuses it as a symbol on its own.
bool printable(unsigned c) { return c >= 0x20 && c <= 0x7E; }

// The state is None until the first header, and any text other than a comment is rejected there.
enum class Section { None, CharLegend, AttrLegend, Chars, Attrs };

}  // namespace

std::array<std::uint8_t, kScreenBytes> parse_frame_text(std::string_view text) {
  std::array<std::uint8_t, kScreenBytes> cells{};
  std::map<char, std::uint8_t> char_legend, attr_legend;
  std::size_t char_rows = 0, attr_rows = 0;
  Section section = Section::None;
  for (const TextLine& line : split_lines(text)) {
    const std::string_view s = line.text;
    // Inside a grid, blank and '#' lines are skipped, and a line starting with '[' falls through
    // to the header handling below, which ends the grid.
    if (section == Section::Chars || section == Section::Attrs) {
      if (s.empty() || s.front() == '#') continue;
      if (s.front() != '[') {
        // A reference to the active layer's counter, so a single path counts rows for both layers.
        std::size_t& row = section == Section::Chars ? char_rows : attr_rows;
        if (row == kScreenRows) fail_at(line, "more than 30 grid lines");
        // A grid line is exactly 82 characters, with bars at both ends.
        if (s.size() != kScreenColumns + 2 || s.front() != '|' || s.back() != '|')
          fail_at(line, "a grid line is 80 symbols between two bars");
        for (std::size_t col = 0; col < kScreenColumns; ++col) {
          const char sym = s[col + 1];
          // For example, row 2, column 5 gives (2 * 80 + 5) * 2 = 330: the character goes to byte
          // 330 and the attribute to 331.
          const std::size_t at = (row * kScreenColumns + col) * 2;
          if (!printable(static_cast<unsigned char>(sym))) fail_at(line, "grid symbols are printable ASCII");
          if (section == Section::Chars) {
            auto it = char_legend.find(sym);
            // A symbol that has a legend entry takes the legend's code, and any other symbol
            // stands for its own ASCII code.
            cells[at] = it != char_legend.end() ? it->second : std::uint8_t(sym);
          } else {
            auto it = attr_legend.find(sym);
            // The attribute layer has no literal fallback: each symbol must be in its legend.
            if (it == attr_legend.end()) fail_at(line, std::string("attribute symbol '") + sym + "' has no legend entry");
            cells[at + 1] = it->second;
          }
        }
        ++row;
        continue;
      }
    }
    if (s.empty() || s.front() == '#') continue;
    if (s == "[character legend]") {
      section = Section::CharLegend;
    } else if (s == "[attribute legend]") {
      section = Section::AttrLegend;
    } else if (s == "[characters]") {
      // Repeating a layer's header after that layer already has rows is an error.
      if (char_rows) fail_at(line, "second character layer");
      section = Section::Chars;
    } else if (s == "[attributes]") {
      if (attr_rows) fail_at(line, "second attribute layer");
      section = Section::Attrs;
    } else if (section == Section::CharLegend || section == Section::AttrLegend) {
      // A legend line is a symbol, a space, two hex digits and an optional space with a note, so
      // "@ 0F bright" maps '@' to 0x0F. A space cannot be a symbol.
      const auto value = s.size() >= 4 && s[1] == ' ' ? hex_byte(s.substr(2, 2)) : std::nullopt;
      if (!value || (s.size() > 4 && s[4] != ' ') || !printable(static_cast<unsigned char>(s[0])) || s[0] == ' ')
        fail_at(line, "a legend line is 'S XX note'");
      auto& legend = section == Section::CharLegend ? char_legend : attr_legend;
      // emplace returns false when the symbol is already mapped, which makes a repeated symbol an
      // error rather than a silent override.
      if (!legend.emplace(s[0], *value).second) fail_at(line, std::string("symbol '") + s[0] + "' given twice");
    } else {
      // Any other line outside a grid is rejected, including legend-style lines that come before a
      // legend header.
      fail_at(line, "text outside a section");
    }
  }
  // A layer that never appeared is reported as having 0 lines.
  if (char_rows != kScreenRows) throw std::runtime_error("the character layer has " + std::to_string(char_rows) + " lines, not 30");
  if (attr_rows != kScreenRows) throw std::runtime_error("the attribute layer has " + std::to_string(attr_rows) + " lines, not 30");
  return cells;
}

std::string format_frame_text(std::span<const std::uint8_t, kScreenBytes> cells) {
  // Symbols for the character legend: printable characters that the screen
  // does not show as themselves, so a literal and a legend symbol never clash.
  std::set<std::uint8_t> literal, coded, attrs;
  // Codes that are printable and not '|' can stand for themselves, and all others need a legend
  // symbol. Each attribute in use needs one too.
  for (std::size_t i = 0; i < kScreenBytes; i += 2) {
    const std::uint8_t c = cells[i];
    (printable(c) && c != '|' ? literal : coded).insert(c);
    attrs.insert(cells[i + 1]);
  }
  // '#' would start a comment and '[' a section header in a legend line.
  auto usable = [](unsigned c) { return c != '|' && c != '#' && c != '['; };
  std::vector<char> pool;
  // The pool starts at 0x21 because the parser refuses a space as a legend symbol.
  for (unsigned c = 0x21; c <= 0x7E; ++c)
    if (!literal.count(std::uint8_t(c)) && usable(c)) pool.push_back(char(c));
  // The pool has at most 91 symbols, 94 non-space printables less the three excluded, and each
  // literal in use takes one away.
  if (coded.size() > pool.size()) throw std::runtime_error("screen uses too many non-printable codes for one-symbol legends");
  std::map<std::uint8_t, char> char_symbol;
  std::size_t next = 0;
  // std::set iterates in ascending order, so the lowest coded byte gets the first free symbol and
  // the output is the same for the same screen.
  for (std::uint8_t c : coded) char_symbol[c] = pool[next++];
  std::vector<char> attr_pool;
  // The attribute pool ignores literals because the attribute layer has no literal fallback, which
  // allows up to 91 distinct attributes.
  for (unsigned c = 0x21; c <= 0x7E; ++c)
    if (usable(c)) attr_pool.push_back(char(c));
  if (attrs.size() > attr_pool.size()) throw std::runtime_error("screen uses too many attributes for one-symbol legends");
  std::map<std::uint8_t, char> attr_symbol;
  next = 0;
  for (std::uint8_t a : attrs) attr_symbol[a] = attr_pool[next++];

  std::string out = "[character legend]\n";
  // Legend lines are written with no note, for example "! 0F".
  for (auto [code, sym] : char_symbol) out += std::string{sym, ' ', kHex[code >> 4], kHex[code & 15]} + '\n';
  out += "\n[attribute legend]\n";
  for (auto [attr, sym] : attr_symbol) out += std::string{sym, ' ', kHex[attr >> 4], kHex[attr & 15]} + '\n';
  for (int layer = 0; layer < 2; ++layer) {
    out += layer == 0 ? "\n[characters]\n" : "\n[attributes]\n";
    for (std::size_t row = 0; row < kScreenRows; ++row) {
      out += '|';
      for (std::size_t col = 0; col < kScreenColumns; ++col) {
        const std::size_t at = (row * kScreenColumns + col) * 2;
        if (layer == 0) {
          auto it = char_symbol.find(cells[at]);
          out += it != char_symbol.end() ? it->second : char(cells[at]);
        } else {
          // at() always finds the attribute, because the first loop inserted every attribute on
          // the screen.
          out += attr_symbol.at(cells[at + 1]);
        }
      }
      out += "|\n";
    }
  }
  return out;
}

}  // namespace kelvo::tools
