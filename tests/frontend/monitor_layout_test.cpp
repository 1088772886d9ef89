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
