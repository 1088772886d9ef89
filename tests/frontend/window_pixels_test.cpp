// The window's own pixels where no GPU draws: which parts of a frame
// changed, and the whole-factor enlargement of them into the window.
#include "frontend/window_pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::frontend {
namespace {

platform::Frame patterned(int w, int h, std::uint32_t seed) {
  platform::Frame f;
  f.width = w;
  f.height = h;
  for (int i = 0; i < w * h; ++i) f.pixels.push_back(0xFF000000u | ((std::uint32_t(i) * 2654435761u + seed) >> 8));
  return f;
}

struct AreasCase {
  const char* name;
  std::vector<std::pair<int, int>> changed;  // (x, y) in an 8x6 frame
  std::vector<PixelRect> areas;
};

class ChangedAreas : public testing::TestWithParam<AreasCase> {};

TEST_P(ChangedAreas, CoverEveryChangedPixelRowRunByRowRun) {
  const AreasCase& c = GetParam();
  const platform::Frame before = patterned(8, 6, 1);
  platform::Frame now = before;
  for (const auto& [x, y] : c.changed) now.pixels[std::size_t(y * 8 + x)] ^= 0x00010203;
  EXPECT_EQ(changed_areas(before.pixels, now.pixels, 8, 6), c.areas);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ChangedAreas,
    testing::Values(AreasCase{"same", {}, {}}, AreasCase{"one_pixel", {{3, 2}}, {{3, 2, 1, 1}}},
                    // Consecutive rows make one area, as wide as all their changes.
                    AreasCase{"rows_in_a_run_widen_it", {{1, 1}, {5, 2}, {3, 3}}, {{1, 1, 5, 3}}},
                    AreasCase{"an_unchanged_row_parts_two_runs", {{2, 1}, {2, 3}}, {{2, 1, 1, 1}, {2, 3, 1, 1}}},
                    AreasCase{"corners", {{0, 0}, {7, 5}}, {{0, 0, 1, 1}, {7, 5, 1, 1}}},
                    AreasCase{"first_and_last_column", {{0, 4}, {7, 4}}, {{0, 4, 8, 1}}},
                    AreasCase{"everything",
                              {{0, 0}, {7, 1}, {0, 2}, {7, 3}, {0, 4}, {7, 5}},
                              {{0, 0, 8, 6}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The target's pixels when the enlargement is exact: each target pixel
// from the frame pixel it lies in, by division, one pixel at a time.
std::vector<std::uint8_t> reference_pixel(const platform::Frame& f, int x, int y, int bpp, const PixelConvert& convert) {
  const std::uint32_t argb = f.at(x, y);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(bpp));
  if (convert) {
    convert(&argb, 1, out.data());
  } else {
    std::memcpy(out.data(), &argb, 4);
  }
  return out;
}

struct DrawCase {
  const char* name;
  int bpp, fx, fy;
  PixelRect area;
  int at_x, at_y;
  bool convert;
};

class DrawEnlarged : public testing::TestWithParam<DrawCase> {};

TEST_P(DrawEnlarged, FillsExactlyTheAreasBlocks) {
  const DrawCase& c = GetParam();
  const platform::Frame frame = patterned(7, 5, 9);
  // A format of the test's own: the low bytes of the word, reversed.
  const PixelConvert convert = [bpp = c.bpp](const std::uint32_t* argb, int count, std::uint8_t* out) {
    for (int i = 0; i < count; ++i)
      for (int b = 0; b < bpp; ++b) *out++ = std::uint8_t(argb[i] >> (8 * (bpp - 1 - b)));
  };
  const PixelConvert& used = c.convert ? convert : PixelConvert{};
  const int target_w = 7 * c.fx + c.at_x + 3, target_h = 5 * c.fy + c.at_y + 2;
  const int pitch = target_w * c.bpp + 5;  // rows padded, as a surface's may be
  std::vector<std::uint8_t> pixels(std::size_t(pitch * target_h), 0xCD);
  const PixelRect drawn =
      draw_enlarged(frame, c.area, c.fx, c.fy, c.at_x, c.at_y, PixelTarget{pixels.data(), pitch, c.bpp}, used);
  EXPECT_EQ(drawn, (PixelRect{c.at_x + c.area.x * c.fx, c.at_y + c.area.y * c.fy, c.area.w * c.fx, c.area.h * c.fy}));
  for (int y = 0; y < target_h; ++y) {
    for (int x = 0; x < pitch / c.bpp; ++x) {
      const bool inside = x >= drawn.x && x < drawn.x + drawn.w && y >= drawn.y && y < drawn.y + drawn.h;
      const std::uint8_t* at = pixels.data() + std::size_t(y * pitch + x * c.bpp);
      const std::vector<std::uint8_t> got(at, at + c.bpp);
      const std::vector<std::uint8_t> want =
          inside ? reference_pixel(frame, (x - c.at_x) / c.fx, (y - c.at_y) / c.fy, c.bpp, used)
                 : std::vector<std::uint8_t>(std::size_t(c.bpp), 0xCD);
      ASSERT_EQ(got, want) << "target pixel " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, DrawEnlarged,
    testing::Values(DrawCase{"whole_frame_2x2_argb", 4, 2, 2, {0, 0, 7, 5}, 3, 1, false},
                    DrawCase{"area_1x1_argb", 4, 1, 1, {2, 1, 4, 3}, 0, 0, false},
                    DrawCase{"area_3x1_converted", 4, 3, 1, {1, 2, 3, 2}, 2, 0, true},
                    DrawCase{"area_1x3_16_bit", 2, 1, 3, {0, 1, 4, 2}, 2, 2, true},
                    DrawCase{"area_2x2_24_bit", 3, 2, 2, {5, 0, 2, 5}, 1, 1, true},
                    DrawCase{"area_4x4_8_bit", 1, 4, 4, {6, 4, 1, 1}, 0, 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What the window does at a change: the areas that changed drawn over the
// old picture give the new picture, and nothing else was touched.
TEST(WindowPixels, DrawingTheChangedAreasOverTheOldPictureGivesTheNew) {
  constexpr int kW = 40, kH = 30, kF = 2;
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    const platform::Frame before = patterned(kW, kH, 5);
    platform::Frame now = before;
    std::uint32_t r = seed;
    for (int k = 0; k < int(seed % 7); ++k) {
      r = r * 1103515245u + 12345u;
      const int x = int(r >> 8) % kW, y = int(r >> 20) % kH;
      now.pixels[std::size_t(y * kW + x)] = 0xFF123456u + r;
    }
    const int pitch = kW * kF * 4;
    std::vector<std::uint8_t> shown(std::size_t(pitch * kH * kF)), fresh(shown.size());
    draw_enlarged(before, {0, 0, kW, kH}, kF, kF, 0, 0, PixelTarget{shown.data(), pitch, 4});
    draw_enlarged(now, {0, 0, kW, kH}, kF, kF, 0, 0, PixelTarget{fresh.data(), pitch, 4});
    std::vector<std::uint8_t> untouched = shown;
    for (const PixelRect& a : changed_areas(before.pixels, now.pixels, kW, kH)) {
      const PixelRect drawn = draw_enlarged(now, a, kF, kF, 0, 0, PixelTarget{shown.data(), pitch, 4});
      // Mark what was drawn, to check below that the rest stayed as it was.
      for (int y = drawn.y; y < drawn.y + drawn.h; ++y)
        std::memcpy(untouched.data() + y * pitch + drawn.x * 4, fresh.data() + y * pitch + drawn.x * 4,
                    std::size_t(drawn.w) * 4);
    }
    EXPECT_EQ(shown, fresh) << seed;
    EXPECT_EQ(untouched, fresh) << seed << ": drawn outside the areas returned";
  }
}

}  // namespace
}  // namespace kelvo::frontend
