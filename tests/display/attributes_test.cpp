#include <gtest/gtest.h>

#include "program/attributes.h"

namespace kelvo {
namespace {

TEST(Attributes, StoredAndScreenFormsSwapNibbles) {
  struct Case {
    std::uint8_t stored, screen;
  };
  // 0Fh: white ROM text on black; D5h: custom glyph 13 on 5 (title bar);
  // C4h, 91h, A2h, E1h: the bottom-bar panels.
  constexpr Case cases[] = {{0x0F, 0xF0}, {0xF0, 0x0F}, {0xD5, 0x5D}, {0xC4, 0x4C}, {0x91, 0x19},
                            {0xA2, 0x2A}, {0xE1, 0x1E}, {0x00, 0x00}, {0xFF, 0xFF}, {0x80, 0x08}};
  for (const Case& c : cases) {
    EXPECT_EQ(stored_to_screen(c.stored), c.screen) << int(c.stored);
    EXPECT_EQ(screen_to_stored(c.screen), c.stored) << int(c.screen);
  }
}

TEST(Attributes, ConvertingTwiceGivesTheByteBackAndBit7PicksTheCustomFont) {
  for (int a = 0; a < 256; ++a) {
    const std::uint8_t stored = std::uint8_t(a);
    EXPECT_EQ(screen_to_stored(stored_to_screen(stored)), stored);
    EXPECT_EQ(stored_to_screen(stored_to_screen(stored)), stored);
    // Screen foreground bit 3 selects font block 1, the custom font.
    EXPECT_EQ((stored_to_screen(stored) & 0x08) != 0, (stored & 0x80) != 0);
  }
}

}  // namespace
}  // namespace kelvo
