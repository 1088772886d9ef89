// The CustomFont's pieces do the jobs the reader gives them: large digits
// that are whole shapes, ornaments and panel pieces that join their
// neighbours, box drawing that reaches the right cell edges.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "data/custom_font.h"
#include "display/clock_digits.h"

namespace kelvo {
namespace {

bool pixel(std::uint8_t code, int x, int y) { return data::custom_font()[code * 16u + unsigned(y)] & (0x80 >> x); }

bool blank(std::uint8_t code) {
  for (int y = 0; y < 16; ++y)
    if (data::custom_font()[code * 16u + unsigned(y)]) return false;
  return true;
}

// Counts the 4-connected shapes of a bitmap.
int shapes(std::vector<std::vector<bool>> bits) {
  const int h = int(bits.size()), w = int(bits[0].size());
  int count = 0;
  for (int y0 = 0; y0 < h; ++y0) {
    for (int x0 = 0; x0 < w; ++x0) {
      if (!bits[std::size_t(y0)][std::size_t(x0)]) continue;
      ++count;
      std::vector<std::pair<int, int>> todo = {{x0, y0}};
      bits[std::size_t(y0)][std::size_t(x0)] = false;
      while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h || !bits[std::size_t(ny)][std::size_t(nx)]) continue;
          bits[std::size_t(ny)][std::size_t(nx)] = false;
          todo.push_back({nx, ny});
        }
      }
    }
  }
  return count;
}

TEST(FontArt, EachLargeDigitIsOneWholeShape) {
  for (std::size_t d = 0; d < kClockDigits.size(); ++d) {
    std::vector<std::vector<bool>> bits(32, std::vector<bool>(16));
    for (int q = 0; q < 4; ++q)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) bits[std::size_t(q / 2 * 16 + y)][std::size_t(q % 2 * 8 + x)] = pixel(kClockDigits[d][std::size_t(q)], x, y);
    EXPECT_EQ(shapes(bits), 1) << "digit " << d;
  }
}

// Pieces that stand side by side (or one above the other) on screen share
// a stroke across their common edge.
TEST(FontArt, NeighbouringPiecesJoin) {
  struct Seam {
    const char* what;
    std::uint8_t first, second;
    bool vertical;  // second below first, else right of it
  };
  const Seam seams[] = {
      {"scroll ornament 84 85", 0x84, 0x85, false}, {"scroll ornament tiles 85 84", 0x85, 0x84, false},
      {"Enter key halves", 0x1C, 0x1D, false},      {"strip into the top edge line", 0xA6, 0xA8, false},
      {"top edge line tiles", 0xA8, 0xA8, false},   {"strip corner over the left edge", 0xA0, 0xA7, true},
      {"left edge top piece to continuation", 0xA7, 0xA9, true}, {"left edge tiles", 0xA9, 0xA9, true},
      {"triangle into bar", 0x80, 0x81, false},     {"bars", 0x81, 0x82, false},
      {"bar into triangle", 0x82, 0x83, false},
  };
  for (const Seam& s : seams) {
    bool joined = false;
    for (int i = 0; i < (s.vertical ? 8 : 16); ++i)
      joined |= s.vertical ? pixel(s.first, i, 15) && pixel(s.second, i, 0) : pixel(s.first, 7, i) && pixel(s.second, 0, i);
    EXPECT_TRUE(joined) << s.what;
  }
  for (std::uint8_t c = 0xA0; c < 0xA6; ++c) {
    bool joined = false;
    for (int y = 0; y < 16; ++y) joined |= pixel(c, 7, y) && pixel(std::uint8_t(c + 1), 0, y);
    EXPECT_TRUE(joined) << "strip cell " << int(c - 0xA0) << " to the next";
  }
}

// A box-drawing glyph touches exactly the cell edges its lines go to, with
// two strokes on a double side and one on a single side.
TEST(FontArt, BoxDrawingReachesItsEdgesSingleOrDouble) {
  // CP437 B3h-DAh: lines up, down, left, right; 1 single, 2 double.
  constexpr std::array<std::array<int, 4>, 40> kBox = {{
      {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0}, {2, 2, 0, 0},
      {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},
      {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},
      {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1},
      {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},
  }};
  // Strokes along an edge: runs of set pixels.
  auto runs = [](auto at, int n) {
    int count = 0;
    for (int i = 0; i < n; ++i) count += at(i) && (i == 0 || !at(i - 1));
    return count;
  };
  for (std::size_t k = 0; k < kBox.size(); ++k) {
    const std::uint8_t code = std::uint8_t(0xB3 + k);
    const int edges[4] = {runs([&](int x) { return pixel(code, x, 0); }, 8), runs([&](int x) { return pixel(code, x, 15); }, 8),
                          runs([&](int y) { return pixel(code, 0, y); }, 16), runs([&](int y) { return pixel(code, 7, y); }, 16)};
    for (int side = 0; side < 4; ++side)
      EXPECT_EQ(edges[side], kBox[k][std::size_t(side)]) << "code " << std::hex << int(code) << " side " << side;
  }
}

TEST(FontArt, BlankCodesAreBlankAndTextIsNot) {
  for (int c : {0x00, 0x20, 0x9F}) EXPECT_TRUE(blank(std::uint8_t(c))) << c;
  for (int c = 0xE0; c <= 0xFF; ++c) EXPECT_TRUE(blank(std::uint8_t(c))) << c;
  for (int c = 0x01; c <= 0xDF; ++c) {
    if (c == 0x20 || c == 0x9F) continue;
    EXPECT_FALSE(blank(std::uint8_t(c))) << std::hex << c;
  }
}

}  // namespace
}  // namespace kelvo
