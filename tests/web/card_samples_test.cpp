// The card's bytes as the page's audio takes them.
#include "frontend/web/card_samples.h"

#include <gtest/gtest.h>

namespace kelvo::frontend::web {
namespace {

using platform::CardFormat;

// Each 8-bit byte is centred on 0x80 and divided by 128, then written to both channels, so 0x40
// gives (64 - 128) / 128 = -0.5, and the output is appended after the 9.0 already in the vector.
TEST(CardSamples, EightBitMonoIsUnsignedAroundMidScaleOnBothChannels) {
  const std::uint8_t bytes[] = {0x80, 0xFF, 0x00, 0x40};
  std::vector<float> out{9.0f};  // appended to, not replaced
  append_stereo_floats(CardFormat{22050, 1, 8}, bytes, out);
  EXPECT_EQ(out, (std::vector<float>{9.0f, 0.0f, 0.0f, 127 / 128.0f, 127 / 128.0f, -1.0f, -1.0f, -0.5f, -0.5f}));
}

// Each pair of bytes is read low byte first as a signed value over 32768: 00 80 is -32768, giving
// -1.0, and FF 7F is 32767.
TEST(CardSamples, SixteenBitStereoIsSignedLittleEndianLeftFirst) {
  const std::uint8_t bytes[] = {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40, 0xFF, 0xFF};
  std::vector<float> out;
  append_stereo_floats(CardFormat{44100, 2, 16}, bytes, out);
  EXPECT_EQ(out, (std::vector<float>{-1.0f, 32767 / 32768.0f, 0.5f, -1 / 32768.0f}));
}

// One stereo frame gives two floats, the first byte on the left: 0xC0 gives 0.5 and 0x40 gives
// -0.5.
TEST(CardSamples, EightBitStereoKeepsChannelsApart) {
  const std::uint8_t bytes[] = {0xC0, 0x40};
  std::vector<float> out;
  append_stereo_floats(CardFormat{22050, 2, 8}, bytes, out);
  EXPECT_EQ(out, (std::vector<float>{0.5f, -0.5f}));
}

// A 16-bit mono frame is two bytes, so 00 40 gives 0.5 on both channels and the lone 0x12 after it
// is dropped.
TEST(CardSamples, APartialFrameAtTheEndIsLeftOut) {
  const std::uint8_t bytes[] = {0x00, 0x40, 0x12};
  std::vector<float> out;
  append_stereo_floats(CardFormat{44100, 1, 16}, bytes, out);
  EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f}));
}

}  // namespace
}  // namespace kelvo::frontend::web
