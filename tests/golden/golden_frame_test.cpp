// The reader's frame after the start-up fade-in, pixel for pixel against the
// committed tests/golden/frame.png.
//
// After an intended change of the frame, the font or the start-up timing,
// look at the new picture and regenerate it (and docs/frame.png) with
//   build/kelvo-golden --regenerate
#include <gtest/gtest.h>

#include "frontend/png.h"
#include "tests/support/golden_frame.h"

namespace kelvo::golden {
namespace {

TEST(GoldenFrame, FrameAfterFadeInMatchesTheCommittedPicture) {
  const platform::Frame actual = take_frame();
  const platform::Frame golden = platform::read_png(std::string(KELVO_SOURCE_DIR) + "/" + kGoldenPath);
  ASSERT_EQ(actual.width, 640);
  ASSERT_EQ(actual.height, 480);
  ASSERT_EQ(golden.width, actual.width);
  ASSERT_EQ(golden.height, actual.height);
  std::size_t differing = 0;
  int first_x = -1, first_y = -1;
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      if (actual.at(x, y) != golden.at(x, y)) {
        if (differing++ == 0) first_x = x, first_y = y;
      }
    }
  }
  if (differing) {
    const std::string kept = std::string(KELVO_BINARY_DIR) + "/golden_frame.actual.png";
    platform::write_png(kept, actual);
    ADD_FAILURE() << differing << " pixels differ, the first at (" << first_x << ", " << first_y << "): golden "
                  << std::hex << golden.at(first_x, first_y) << ", actual " << actual.at(first_x, first_y)
                  << ". The run's frame is in " << kept
                  << "; if the change is intended, run kelvo-golden --regenerate.";
  }
}

}  // namespace
}  // namespace kelvo::golden
