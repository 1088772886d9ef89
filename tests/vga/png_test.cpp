// Screenshots written and read back.
#include "frontend/png.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/vga/vga_fixture.h"

namespace kelvo::platform::testing {
namespace {

// Puts every test file in the build directory, each name prefixed with "vga_test_" so the tests'
// files stay apart.
std::string temp_path(const char* name) {
  return std::string(KELVO_BINARY_DIR) + "/vga_test_" + name;
}

TEST(PngTest, FrameRoundTripsThroughAFile) {
  Frame f;
  f.width = 3;
  f.height = 2;
  // Six opaque ARGB pixels for the 3 by 2 frame; black, white, one mixed value and the three
  // primaries show whether channel order and row order survive the file.
  f.pixels = {0xFF000000u, 0xFFFFFFFFu, 0xFF123456u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  const std::string path = temp_path("roundtrip.png");
  write_png(path, f);
  const Frame back = read_png(path);
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, f.pixels);
}

TEST_F(VgaTest, ScreenshotOfTheBootScreenReadsBackIdentically) {
  put_cell(0, 0, 'C', 0x07);
  put_cell(1, 0, ':', 0x1E);
  const Frame f = frame();
  const std::string path = std::string(KELVO_BINARY_DIR) + "/vga_test_screen.png";
  write_png(path, f);
  const Frame back = read_png(path);
  // Mode 3 with its 9-dot cells gives 720 by 400, so the screenshot covers the whole mode 3 frame.
  EXPECT_EQ(back.width, 720);
  EXPECT_EQ(back.height, 400);
  EXPECT_EQ(back.pixels, f.pixels);
}

TEST(PngTest, MissingOrDamagedFilesAreErrorsNotCrashes) {
  EXPECT_THROW(read_png(temp_path("does-not-exist.png")), std::runtime_error);
  const std::string path = temp_path("damaged.png");
  {
    std::ofstream out(path, std::ios::binary);
    // The PNG signature followed by filler bytes, so the file is rejected only after its start
    // looks valid.
    out << "\x89PNG\r\n\x1a\n" << std::string(40, '\x07');
  }
  EXPECT_THROW(read_png(path), std::runtime_error);
  Frame bad;
  bad.width = 2;
  bad.height = 2;
  // Three pixels where width times height asks for four, so writing is expected to throw.
  bad.pixels = {1, 2, 3};
  EXPECT_THROW(write_png(temp_path("bad.png"), bad), std::runtime_error);
}

}  // namespace
}  // namespace kelvo::platform::testing
