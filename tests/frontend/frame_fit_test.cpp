// --aspect: a saved picture at the 4:3 shape the monitor gave each mode, by
// whole-factor replication and nearest neighbour, every scanned column kept.
#include "frontend/frame_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kelvo::frontend {
namespace {

// Every pixel names its own place: x in the high half, y in the low.
platform::Frame numbered(int width, int height) {
  platform::Frame f;
  f.width = width;
  f.height = height;
  f.refresh_hz = 70;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) f.pixels.push_back(std::uint32_t(x) << 16 | std::uint32_t(y));
  return f;
}
int source_x(std::uint32_t pixel) {
  return int(pixel >> 16);
}
int source_y(std::uint32_t pixel) {
  return int(pixel & 0xFFFF);
}

struct ModeCase {
  const char* name;
  FrameSize scanned;
  FrameSize four_thirds;
  // One row and one column of the 4:3 picture and where they come from:
  // where nearest neighbour truncates and rounding would take the next.
  int row, from_row;
  int column, from_column;
};

class FourThirds : public testing::TestWithParam<ModeCase> {};

TEST_P(FourThirds, SizeAndSourcePixels) {
  const ModeCase& c = GetParam();
  EXPECT_EQ(four_thirds_size(c.scanned.width, c.scanned.height), c.four_thirds);
  const platform::Frame in = numbered(c.scanned.width, c.scanned.height);
  const platform::Frame out = four_thirds_frame(in);
  ASSERT_EQ(out.width, c.four_thirds.width);
  ASSERT_EQ(out.height, c.four_thirds.height);
  EXPECT_EQ(out.refresh_hz, in.refresh_hz);
  ASSERT_EQ(out.pixels.size(), std::size_t(out.width) * std::size_t(out.height));

  for (int x = 0; x < out.width; ++x) EXPECT_EQ(source_y(out.at(x, c.row)), c.from_row) << "x " << x;
  for (int y = 0; y < out.height; ++y) EXPECT_EQ(source_x(out.at(c.column, y)), c.from_column) << "y " << y;
  // The corners are the scanned corners.
  EXPECT_EQ(out.at(0, 0), in.at(0, 0));
  EXPECT_EQ(out.at(out.width - 1, out.height - 1), in.at(in.width - 1, in.height - 1));

  // Columns are replicated whole: each scanned column the same number of
  // times, none lost. Rows are all kept, in order, none more than once
  // beyond what the enlargement needs.
  std::vector<int> column_count(std::size_t(in.width)), row_count(std::size_t(in.height));
  for (int x = 0; x < out.width; ++x) ++column_count[std::size_t(source_x(out.at(x, 0)))];
  for (int y = 0; y < out.height; ++y) ++row_count[std::size_t(source_y(out.at(0, y)))];
  const int factor = out.width / in.width;
  EXPECT_TRUE(std::all_of(column_count.begin(), column_count.end(), [&](int n) { return n == factor; }));
  const int most_rows = (out.height + in.height - 1) / in.height;
  EXPECT_TRUE(
      std::all_of(row_count.begin(), row_count.end(), [&](int n) { return n >= 1 && n <= most_rows; }));
  for (int y = 1; y < out.height; ++y) EXPECT_LE(source_y(out.at(0, y - 1)), source_y(out.at(0, y)));
}

INSTANTIATE_TEST_SUITE_P(Modes, FourThirds,
                         testing::Values(
                             // 80x25 text with 9-dot characters: every column kept, rows 1.35 times.
                             ModeCase{"text_720x400", {720, 400}, {720, 540}, 4, 2, 719, 719},
                             // 640x400 graphics: rows 1.2 times.
                             ModeCase{"graphics_640x400", {640, 400}, {640, 480}, 1, 0, 5, 5},
                             // The reader's own 80x30 text and 640x480 pictures: square already.
                             ModeCase{"vga_640x480", {640, 480}, {640, 480}, 123, 123, 321, 321},
                             // 320x200x256 pictures: columns doubled, rows 2.4 times.
                             ModeCase{"mode13_320x200", {320, 200}, {640, 480}, 7, 2, 1, 0},
                             // 360x480 (tweaked 256 colours): doubled to 720, already 4:3 there.
                             ModeCase{"tweaked_360x480", {360, 480}, {720, 540}, 1, 0, 1, 0},
                             // 640x350 EGA graphics.
                             ModeCase{"ega_640x350", {640, 350}, {640, 480}, 4, 2, 0, 0},
                             // 320x240 (mode X): doubled, then 4:3 as it is.
                             ModeCase{"modex_320x240", {320, 240}, {640, 480}, 3, 1, 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureShape, FourThirdsLeavesSquareFramesAloneAndScannedLeavesAll) {
  const platform::Frame in = numbered(640, 480);
  const platform::Frame out = shaped_frame(in, PictureShape::FourThirds);
  EXPECT_TRUE(out.pixels == in.pixels);
  const platform::Frame text = numbered(720, 400);
  EXPECT_EQ(shaped_frame(text, PictureShape::Scanned).height, 400);
  EXPECT_EQ(shaped_frame(text, PictureShape::FourThirds).height, 540);
}

}  // namespace
}  // namespace kelvo::frontend
