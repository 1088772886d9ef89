// A GIF recording's frames: each with exactly its own colours, and shown for
// at least the 2/100 s browsers honour, with times that never drift.
#include "frontend/gif_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::frontend {
namespace {

// ---- palettes ----

TEST(GifPalette, AFrameOfFewColoursKeepsEveryPixelExactly) {
  // The reader's 16 text colours in a pattern, alpha bytes of all kinds.
  std::vector<std::uint32_t> pixels;
  for (std::uint32_t i = 0; i < 640 * 48; ++i)
    pixels.push_back((i * 0x1F000000u) | (((i / 7) % 16) * 0x0A0B0Cu + 0x000100u));
  IndexedFrame out;
  index_colours(pixels, out);
  EXPECT_EQ(out.colours, 16);
  EXPECT_FALSE(out.reduced);
  ASSERT_EQ(out.indices.size(), pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i)
    ASSERT_EQ(out.palette[out.indices[i]], 0xFF000000u | (pixels[i] & 0xFFFFFFu)) << "pixel " << i;
  // In ascending order, the rest opaque black.
  EXPECT_TRUE(std::is_sorted(out.palette.begin(), out.palette.begin() + 16));
  EXPECT_EQ(std::adjacent_find(out.palette.begin(), out.palette.begin() + 16), out.palette.begin() + 16);
  for (std::size_t i = 16; i < out.palette.size(); ++i) EXPECT_EQ(out.palette[i], 0xFF000000u);
}

TEST(GifPalette, TheSameColoursGiveTheSamePaletteWhereverTheyStand) {
  const std::vector<std::uint32_t> a{0xFF00AA00, 0xFF000000, 0xFFFFFFFF, 0xFF00AA00};
  const std::vector<std::uint32_t> b{0xFFFFFFFF, 0xFFFFFFFF, 0xFF00AA00, 0xFF000000, 0xFF000000};
  IndexedFrame x, y;
  index_colours(a, x);
  index_colours(b, y);
  EXPECT_EQ(x.palette, y.palette);
  EXPECT_EQ(x.indices, (std::vector<std::uint8_t>{1, 0, 2, 1}));
}

TEST(GifPalette, AllTwoHundredFiftySixColoursFit) {
  std::vector<std::uint32_t> pixels;
  for (std::uint32_t i = 0; i < 256; ++i) pixels.push_back(0xFF000000u | (255 - i) << 16 | i);
  IndexedFrame out;
  index_colours(pixels, out);
  EXPECT_EQ(out.colours, 256);
  EXPECT_FALSE(out.reduced);
  for (std::size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(out.palette[out.indices[i]], pixels[i]);
}

// More than 256 colours cannot come from the DAC; the rule for them anyway:
// the most frequent 256 (ties: the lower value), each other colour to the
// nearest of those (ties: the lower index).
struct ReduceCase {
  const char* name;
  std::vector<std::pair<std::uint32_t, int>> colours;           // colour, how often
  std::vector<std::pair<std::uint32_t, std::uint32_t>> mapped;  // a colour and the one it becomes
};

class GifPaletteReduced : public testing::TestWithParam<ReduceCase> {};

TEST_P(GifPaletteReduced, MostFrequentColoursAndTheNearestForTheRest) {
  const ReduceCase& c = GetParam();
  std::vector<std::uint32_t> pixels;
  for (const auto& [colour, count] : c.colours)
    pixels.insert(pixels.end(), std::size_t(count), 0xFF000000u | colour);
  IndexedFrame out;
  index_colours(pixels, out);
  EXPECT_TRUE(out.reduced);
  EXPECT_EQ(out.colours, 256);
  for (const auto& [colour, becomes] : c.mapped) {
    const auto at = std::find(pixels.begin(), pixels.end(), 0xFF000000u | colour) - pixels.begin();
    EXPECT_EQ(out.palette[out.indices[std::size_t(at)]], 0xFF000000u | becomes) << std::hex << colour;
  }
}

std::vector<std::pair<std::uint32_t, int>> reds_twice_then(std::vector<std::pair<std::uint32_t, int>> more) {
  std::vector<std::pair<std::uint32_t, int>> out;
  for (std::uint32_t r = 0; r < 256; ++r) out.emplace_back(r << 16, 2);
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

std::vector<std::pair<std::uint32_t, int>> even_reds_dark_and_bright(
    std::vector<std::pair<std::uint32_t, int>> more) {
  std::vector<std::pair<std::uint32_t, int>> out;
  for (std::uint32_t r = 0; r < 256; r += 2) {
    out.emplace_back(r << 16, 2);
    out.emplace_back(r << 16 | 0xFF00, 2);
  }
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

std::vector<std::pair<std::uint32_t, int>> blues_once(std::uint32_t count) {
  std::vector<std::pair<std::uint32_t, int>> out;
  for (std::uint32_t i = 0; i < count; ++i) out.emplace_back(i, 1);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Gif, GifPaletteReduced,
                         testing::Values(
                             // 256 reds seen twice stay; rarer colours take the red beside them.
                             ReduceCase{"rare_colours_take_the_nearest",
                                        reds_twice_then({{0x400003, 1}, {0x7F0101, 1}, {0xFF00FF, 1}}),
                                        {{0x400003, 0x400000},
                                         {0x7F0101, 0x7F0000},
                                         {0xFF00FF, 0xFF0000},
                                         {0x123456 & 0xFF0000, 0x120000}}},
                             // Red 3 lies as near red 2 as red 4: the lower index, red 2.
                             ReduceCase{"a_tie_takes_the_lower_index",
                                        even_reds_dark_and_bright({{0x030000, 1}}),
                                        {{0x030000, 0x020000}}},
                             // 257 colours seen once each: the lower 256 values stay, and the
                             // highest (0000FFh + 1 = 000100h) becomes its nearest, black.
                             ReduceCase{"equal_counts_keep_the_lower_values",
                                        blues_once(257),
                                        {{0x000100, 0x000000}, {0x0000FF, 0x0000FF}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- timing ----

struct Shown {
  std::int64_t start_cs;
  std::uint32_t picture;
  friend bool operator==(const Shown&, const Shown&) = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
  *os << s.picture << "@" << s.start_cs;
}

struct Played {
  std::vector<Shown> shown;
  std::int64_t last_delay_cs = 0;
};

// Pictures of one pixel at times in microseconds, ending at end_us.
Played play(const std::vector<std::pair<std::int64_t, std::uint32_t>>& frames, std::int64_t end_us) {
  Played run;
  GifTimeline timeline([&](std::int64_t start_cs, std::span<const std::uint32_t> pixels) {
    run.shown.push_back(Shown{start_cs, pixels[0]});
  });
  for (const auto& [time_us, picture] : frames) {
    const std::vector<std::uint32_t> pixels{picture};
    timeline.frame(time_us, pixels);
  }
  run.last_delay_cs = timeline.finish(end_us);
  EXPECT_EQ(timeline.emitted(), run.shown.size());
  return run;
}

// Retraces at rate_hz from `from`, one picture each.
std::vector<std::pair<std::int64_t, std::uint32_t>> retraces(double rate_hz,
                                                             std::vector<std::uint32_t> pictures,
                                                             std::int64_t from_us = 0) {
  std::vector<std::pair<std::int64_t, std::uint32_t>> out;
  for (std::size_t i = 0; i < pictures.size(); ++i)
    out.emplace_back(from_us + std::int64_t(double(i) * 1e6 / rate_hz + 0.5), pictures[i]);
  return out;
}

struct TimingCase {
  const char* name;
  std::vector<std::pair<std::int64_t, std::uint32_t>> frames;
  std::int64_t end_us;
  std::vector<Shown> shown;
  std::int64_t last_delay_cs;
};

class GifTiming : public testing::TestWithParam<TimingCase> {};

TEST_P(GifTiming, FramesAndTheirStarts) {
  const TimingCase& c = GetParam();
  const Played run = play(c.frames, c.end_us);
  EXPECT_EQ(run.shown, c.shown);
  EXPECT_EQ(run.last_delay_cs, c.last_delay_cs);
}

INSTANTIATE_TEST_SUITE_P(
    Gif, GifTiming,
    testing::Values(
        // A second of one picture at 59.94 Hz: one frame of 1.00 s.
        TimingCase{"still_picture_is_one_frame",
                   retraces(59.94, std::vector<std::uint32_t>(60, 7)),
                   1001001,
                   {{0, 7}},
                   100},
        // A change at every retrace of 59.94 Hz (1.67/100 s): a frame every
        // 2/100 s, each with the picture of its moment; 5 (from 6.7 to
        // 8.3/100 s) never has a moment of its own.
        TimingCase{"changes_faster_than_gif_drop_pictures_not_time",
                   retraces(59.94, {1, 2, 3, 4, 5, 6, 7}),
                   116783,
                   {{0, 1}, {2, 2}, {4, 3}, {6, 4}, {8, 6}, {10, 7}},
                   2},
        // 70 Hz (1.43/100 s): the second picture waits until 2/100 s, and the
        // third (from 2.9 to 4.3) is passed over.
        TimingCase{"seventy_hertz_first_frame_keeps_its_two_hundredths",
                   retraces(70.086, {1, 2, 3, 4}),
                   57070,
                   {{0, 1}, {2, 2}, {4, 4}},
                   2},
        // One retrace of another picture is a real moment: shown for 2/100 s.
        TimingCase{"a_one_retrace_picture_is_shown_for_two_hundredths",
                   {{0, 1}, {500000, 1}, {516683, 2}, {533367, 1}, {550050, 1}},
                   1000000,
                   {{0, 1}, {52, 2}, {54, 1}},
                   46},
        // A picture that comes and goes within 2/100 s of the last frame's
        // start is dropped, and the picture before it simply goes on.
        TimingCase{"a_picture_within_two_hundredths_of_the_last_frame_is_dropped",
                   {{0, 1}, {500000, 2}, {510000, 3}, {520000, 2}},
                   1000000,
                   {{0, 1}, {50, 2}},
                   50},
        TimingCase{"a_change_of_two_retraces_is_shown",
                   {{0, 1}, {500000, 2}, {516683, 2}, {533367, 1}},
                   1000000,
                   {{0, 1}, {50, 2}, {53, 1}},
                   47},
        // Times are rounded from the start, never summed: after ten minutes
        // the change at 600.004 s starts at 60000, not later.
        TimingCase{"no_drift", {{0, 1}, {14268, 1}, {600004000, 2}}, 600020683, {{0, 1}, {60000, 2}}, 2},
        // Longer than the delay field's 655.35 s: the picture is written again.
        TimingCase{"still_longer_than_a_delay_holds",
                   {{0, 1}, {700000000, 2}},
                   1400000000,
                   {{0, 1}, {65535, 1}, {70000, 2}, {135535, 2}},
                   4465},
        // A last change that would be shown for less than 2/100 s is not.
        TimingCase{"a_last_change_shorter_than_two_hundredths_is_dropped",
                   {{0, 1}, {100000, 2}},
                   110000,
                   {{0, 1}},
                   11},
        TimingCase{
            "a_last_change_of_two_hundredths_is_shown", {{0, 1}, {100000, 2}}, 120000, {{0, 1}, {10, 2}}, 2},
        // The last frame is never shorter than 2/100 s: a recording that ends
        // 1/100 s after it started runs 1/100 s long.
        TimingCase{"last_frame_gets_its_two_hundredths",
                   {{0, 1}, {100000, 2}, {110000, 2}},
                   114000,
                   {{0, 1}, {10, 2}},
                   2},
        TimingCase{"nothing_recorded", {}, 0, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A long run of retraces at the reader's two rates with pictures that change
// irregularly: whatever the pattern, every GIF frame lasts 2/100 s or more,
// shows the picture of its moment, and every picture that stayed longer than
// 2/100 s is shown; the GIF ends within 1/100 s of the recording.
TEST(GifTimeline, InvariantsOverALongIrregularRun) {
  std::vector<std::pair<std::int64_t, std::uint32_t>> frames;
  std::uint32_t seed = 12345, picture = 0;
  double t_us = 0;
  for (int i = 0; i < 5000; ++i) {
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 3 == 0) picture = (seed >> 8) % 5;  // sometimes back to an earlier one
    frames.emplace_back(std::int64_t(t_us + 0.5), picture);
    t_us += (i / 700) % 2 ? 1e6 / 70.086 : 1e6 / 59.94;
  }
  const std::int64_t end_us = std::int64_t(t_us + 0.5);
  const Played run = play(frames, end_us);
  ASSERT_GE(run.shown.size(), 100u);
  const auto cs = [](std::int64_t us) { return (us + 5000) / 10000; };
  // The picture on the screen at a moment in hundredths: the last retrace at or before it.
  const auto picture_at = [&](std::int64_t at_cs) {
    std::uint32_t p = frames.front().second;
    for (const auto& [time_us, pic] : frames)
      if (cs(time_us) <= at_cs) p = pic;
    return p;
  };
  for (std::size_t i = 0; i < run.shown.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(run.shown[i].start_cs - run.shown[i - 1].start_cs, kGifMinDelayCs) << i;
      EXPECT_NE(run.shown[i].picture, run.shown[i - 1].picture) << i;
    }
    EXPECT_EQ(run.shown[i].picture, picture_at(run.shown[i].start_cs)) << "frame " << i;
  }
  EXPECT_GE(run.last_delay_cs, kGifMinDelayCs);
  EXPECT_NEAR(double(run.shown.back().start_cs + run.last_delay_cs), double(cs(end_us)), 1.0);
  // Every stretch of one picture longer than 2/100 s is on the GIF 2/100 s
  // after it began at the latest.
  const auto gif_shows = [&](std::int64_t at_cs) {
    std::uint32_t p = run.shown.front().picture;
    for (const Shown& s : run.shown)
      if (s.start_cs <= at_cs) p = s.picture;
    return p;
  };
  std::size_t first = 0;
  for (std::size_t i = 1; i <= frames.size(); ++i) {
    if (i < frames.size() && frames[i].second == frames[first].second) continue;
    const std::int64_t from = cs(frames[first].first);
    const std::int64_t to = i < frames.size() ? cs(frames[i].first) : cs(end_us);
    if (to - from > kGifMinDelayCs) {
      EXPECT_EQ(gif_shows(from + kGifMinDelayCs), frames[first].second) << "from " << from << " to " << to;
    }
    first = i;
  }
}

}  // namespace
}  // namespace kelvo::frontend
