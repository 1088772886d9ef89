// The window's picture: whole factors, the 4:3 tube, crisp enlargement.
#include "frontend/monitor_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvo::frontend {
namespace {

struct LayoutCase {
  int frame_w, frame_h, window_w, window_h;
  PixelRect picture;
  int scale, prescale_w, prescale_h;
};

class Monitor : public testing::TestWithParam<LayoutCase> {};

TEST_P(Monitor, PlacesTheFrameAsAVgaMonitorShowsIt) {
  const LayoutCase& c = GetParam();
  MonitorLayout l = layout_monitor(c.frame_w, c.frame_h, c.window_w, c.window_h);
  EXPECT_EQ(l.picture, c.picture);
  EXPECT_EQ(l.scale, c.scale);
  EXPECT_EQ(l.prescale_w, c.prescale_w);
  EXPECT_EQ(l.prescale_h, c.prescale_h);
}

INSTANTIATE_TEST_SUITE_P(Layout, Monitor,
                         testing::Values(
                             // 80x30 text: square pixels, exact whole factors, no smooth step.
                             LayoutCase{640, 480, 640, 480, {0, 0, 640, 480}, 1, 640, 480},
                             LayoutCase{640, 480, 1280, 960, {0, 0, 1280, 960}, 2, 1280, 960},
                             // Mode 3 text: 720x400 on the tube is 720x540; 400 lines are enlarged
                             // to 800 by whole factors, then scaled down smoothly to 540.
                             LayoutCase{720, 400, 720, 540, {0, 0, 720, 540}, 1, 720, 800},
                             LayoutCase{720, 400, 1440, 1080, {0, 0, 1440, 1080}, 2, 1440, 1200},
                             // Mode 13h scanned as 640x400: shown 640x480.
                             LayoutCase{640, 400, 640, 480, {0, 0, 640, 480}, 1, 640, 800},
                             // A window between factors keeps the smaller one, centred.
                             LayoutCase{640, 480, 1000, 1000, {180, 260, 640, 480}, 1, 640, 480},
                             LayoutCase{720, 400, 1600, 1200, {80, 60, 1440, 1080}, 2, 1440, 1200},
                             // The height limits first in a wide window.
                             LayoutCase{640, 480, 3000, 1000, {860, 20, 1280, 960}, 2, 1280, 960},
                             // Smaller than 1x: the largest 4:3 picture that fits.
                             LayoutCase{640, 480, 320, 480, {0, 120, 320, 240}, 0, 640, 480},
                             LayoutCase{720, 400, 720, 270, {180, 0, 360, 270}, 0, 720, 400}),
                         [](const auto& info) {
                           const LayoutCase& c = info.param;
                           return "frame_" + std::to_string(c.frame_w) + "x" + std::to_string(c.frame_h) +
                                  "_window_" + std::to_string(c.window_w) + "x" + std::to_string(c.window_h);
                         });

// --fit sharp: the largest 4:3 picture, whole factors nearest to cover it,
// then one linear step down to it.
TEST_P(Monitor, SharpFitFillsTheWindowAtFourThirds) {
  const LayoutCase& c = GetParam();
  MonitorLayout l = layout_monitor(c.frame_w, c.frame_h, c.window_w, c.window_h, Fit::Sharp);
  const bool tall = c.window_w * 3 <= c.window_h * 4;
  const int w = tall ? c.window_w : c.window_h * 4 / 3;
  const int h = tall ? (c.window_w * 3 + 2) / 4 : c.window_h;
  EXPECT_EQ(l.picture, (PixelRect{(c.window_w - w) / 2, (c.window_h - h) / 2, w, h}));
  EXPECT_GE(l.prescale_w, l.picture.w);
  EXPECT_GE(l.prescale_h, l.picture.h);
  EXPECT_EQ(l.prescale_w % c.frame_w, 0);
  EXPECT_EQ(l.prescale_h % c.frame_h, 0);
  EXPECT_LT(l.prescale_w - c.frame_w, l.picture.w) << "one factor more than needed";
  EXPECT_LT(l.prescale_h - c.frame_h, l.picture.h) << "one factor more than needed";
}

TEST(Layout, SharpFitBetweenFactors) {
  MonitorLayout l = layout_monitor(640, 480, 1000, 1000, Fit::Sharp);
  EXPECT_EQ(l.picture, (PixelRect{0, 125, 1000, 750}));
  EXPECT_EQ(l.prescale_w, 1280);
  EXPECT_EQ(l.prescale_h, 960);
  EXPECT_EQ(layout_monitor(720, 400, 1920, 1080, Fit::Sharp).picture, (PixelRect{240, 0, 1440, 1080}));
}

struct ScaleCase {
  const char* name;
  int requested, usable_w, usable_h;
  int scale;
  bool clamped;
};

class WindowScaleChoice : public testing::TestWithParam<ScaleCase> {};

TEST_P(WindowScaleChoice, LargestWholeFactorOfTheReadersPictureThatFits) {
  const ScaleCase& c = GetParam();
  WindowScale s = choose_window_scale(c.requested, c.usable_w, c.usable_h);
  EXPECT_EQ(s.scale, c.scale);
  EXPECT_EQ(s.clamped, c.clamped);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowScaleChoice,
    testing::Values(
        // 1920x1080 less a 40-pixel panel: 1280x960 fits, 1920x1440 does not.
        ScaleCase{"FullHdWithPanel", 0, 1920, 1040, 2, false},
        ScaleCase{"FullHdBare", 0, 1920, 1080, 2, false},
        // The picture is 640 wide, not the DOS prompt's 720: 1280x960 fits here.
        ScaleCase{"JustTwice", 0, 1280, 960, 2, false}, ScaleCase{"OnePixelShort", 0, 1280, 959, 1, false},
        ScaleCase{"Uhd", 0, 3840, 2160 - 48, 4, false}, ScaleCase{"Qhd", 0, 2560, 1440 - 30, 2, false},
        ScaleCase{"Wqxga", 0, 2560, 1600, 3, false},
        // A desktop smaller than the picture still gets 1x.
        ScaleCase{"Tiny", 0, 800, 440, 1, false}, ScaleCase{"Unknown", 0, 0, 0, 1, false},
        ScaleCase{"RequestedFits", 1, 1920, 1040, 1, false},
        ScaleCase{"RequestedTooLarge", 4, 1920, 1040, 2, true},
        ScaleCase{"SixteenOnUhd", 16, 3840, 2112, 4, true}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

TEST(Layout, FitNames) {
  EXPECT_EQ(parse_fit("integer"), Fit::Integer);
  EXPECT_EQ(parse_fit("sharp"), Fit::Sharp);
  EXPECT_EQ(parse_fit("Sharp"), std::nullopt);
  EXPECT_EQ(parse_fit(""), std::nullopt);
}

TEST(Layout, PictureAtScaleIsFourThirds) {
  EXPECT_EQ(picture_at_scale(720, 1), (PixelRect{0, 0, 720, 540}));
  EXPECT_EQ(picture_at_scale(640, 3), (PixelRect{0, 0, 1920, 1440}));
}

TEST(Layout, NothingToShowGivesAnEmptyPicture) {
  EXPECT_EQ(layout_monitor(0, 0, 640, 480).picture, PixelRect{});
  EXPECT_EQ(layout_monitor(640, 480, 0, 0).picture, PixelRect{});
}

}  // namespace
}  // namespace kelvo::frontend
