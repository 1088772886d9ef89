// The slide's window sequences and the TransitionBuffer's window.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "content/transition.h"

namespace kelvo {
namespace {

using Windows = std::vector<int>;

// Copies the window offsets a slide shows into a vector, so whole sequences compare with EXPECT_EQ
// and print in full on failure.
Windows shown(bool forward, bool fades_off) {
  const SlideWindows s = slide_windows(forward, fades_off);
  return Windows(s.shown().begin(), s.shown().end());
}

TEST(SlideSteps, AddUpToOnePage) {
  // The steps must cover exactly one 80-column page. The forward case below moves by 1, 1, 2, then
  // 3 per frame, and ends with 2, 2, 1, 1, 1, reaching 80.
  EXPECT_EQ(std::accumulate(slide_steps.begin(), slide_steps.end(), 0), 80);
}

struct SlideCase {
  const char* name;
  bool forward;
  bool fades_off;
  Windows expected;
};

// GoogleTest calls this to print a parameter, so failure messages name the case instead of dumping
// its bytes.
void PrintTo(const SlideCase& c, std::ostream* os) { *os << c.name; }

class SlideWindowSequence : public ::testing::TestWithParam<SlideCase> {};

TEST_P(SlideWindowSequence, ShowsTheseWindowsInOrder) {
  EXPECT_EQ(shown(GetParam().forward, GetParam().fades_off), GetParam().expected);
}

// The lambda names each instance after its case. That is why the names use underscores: GoogleTest
// only accepts letters, digits and underscores in parameter names.
INSTANTIATE_TEST_SUITE_P(
    Slides, SlideWindowSequence,
    ::testing::Values(
        // 32 frames: the first shows the old page unshifted, the last the new page whole.
        SlideCase{"forward", true, false,
                  {0, 1, 2, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 34, 37, 40,
                   43, 46, 49, 52, 55, 58, 61, 64, 67, 70, 73, 75, 77, 78, 79, 80}},
        // 31 frames: the first already shows one column of the new page.
        SlideCase{"backward", false, false,
                  {79, 78, 77, 75, 72, 69, 66, 63, 60, 57, 54, 51, 48, 45, 42, 39,
                   36, 33, 30, 27, 24, 21, 18, 15, 12, 9, 6, 4, 2, 1, 0}},
        SlideCase{"forward_without_fades", true, true, {0, 80}},
        SlideCase{"backward_without_fades", false, true, {79, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each cell's character is first_character plus column plus row, wrapping in uint8_t, so
// neighbouring cells differ and a window off by one column fails. With 0x10, row 2 column 3 holds
// 0x15.
PageImage page_of(std::uint8_t first_character, std::uint8_t attribute) {
  PageImage p;
  for (std::size_t r = 0; r < kPageRows; ++r)
    for (std::size_t c = 0; c < kPageColumns; ++c) {
      // Each row is 80 cells of two bytes, character then attribute.
      p[(r * 80 + c) * 2] = std::uint8_t(first_character + c + r);
      p[(r * 80 + c) * 2 + 1] = attribute;
    }
  return p;
}

TEST(TransitionBuffer, StartsBlankInBlack) {
  TransitionBuffer t;
  std::array<std::uint8_t, TransitionBuffer::kWindowBytes> out;
  // Offsets 0 and 80 are the two ends: the whole left half and the whole right half.
  for (const std::size_t w : {std::size_t{0}, std::size_t{80}}) {
    t.window(w, out);
    for (std::size_t i = 0; i < out.size(); i += 2) {
      // Blank means a space character with attribute 0, which is black on black.
      ASSERT_EQ(out[i], 0x20);
      ASSERT_EQ(out[i + 1], 0x00);
    }
  }
}

TEST(TransitionBuffer, WindowJoinsTheTwoPagesAtItsOffset) {
  TransitionBuffer t;
  const PageImage left = page_of(0x10, 0x1E);
  const PageImage right = page_of(0x80, 0x4F);
  t.put_left(left);
  t.put_right(right);
  std::array<std::uint8_t, TransitionBuffer::kWindowBytes> out;
  // The offsets cover both ends, the cells on each side of the seam, and one point in the middle.
  for (const std::size_t w : {std::size_t{0}, std::size_t{1}, std::size_t{37}, std::size_t{79}, std::size_t{80}}) {
    t.window(w, out);
    for (std::size_t r : {std::size_t{0}, std::size_t{12}, std::size_t{24}})
      for (std::size_t c = 0; c < 80; ++c) {
        // The window starts w columns into a 160-column strip. For w = 37 and c = 50, strip cell
        // 87 falls past 80, so the expected byte is column 7 of the right page.
        const std::size_t buffer_cell = w + c;
        const PageImage& from = buffer_cell < 80 ? left : right;
        const std::size_t at = (r * 80 + buffer_cell % 80) * 2;
        ASSERT_EQ(out[(r * 80 + c) * 2], from[at]) << "w " << w << " row " << r << " column " << c;
        ASSERT_EQ(out[(r * 80 + c) * 2 + 1], from[at + 1]);
      }
  }
}

TEST(TransitionBuffer, AfterASlideBothHalvesHoldThePageOnScreen) {
  TransitionBuffer t;
  const PageImage old_page = page_of(0x10, 0x1E);
  const PageImage new_page = page_of(0x80, 0x4F);
  t.put_left(old_page);
  t.put_right(new_page);
  // The new page was put on the right. Copying it left must make window 0 show it unchanged, which
  // is the state after a forward slide.
  t.copy_right_to_left();
  std::array<std::uint8_t, TransitionBuffer::kWindowBytes> out;
  t.window(0, out);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), new_page.begin()));
  // The left half is refilled with the old page so that copy_left_to_right has to overwrite a
  // right half that differs from it.
  t.put_left(old_page);
  t.copy_left_to_right();
  t.window(80, out);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), old_page.begin()));
}

}  // namespace
}  // namespace kelvo
