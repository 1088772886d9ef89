// The sample synthesiser: pitch, loops that sustain without a click, levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tools/songc/synth.h"

namespace kelvo::songc {
namespace {

int crossings(const std::vector<std::uint8_t>& s, std::size_t from, std::size_t to) {
  int n = 0;
  for (std::size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 0x80) != (s[i] < 0x80);
  return n;
}

TEST(Synthesiser, OscillatorsSoundAtTheirPitch) {
  for (Wave wave : {Wave::kSine, Wave::kSaw, Wave::kSquare, Wave::kTriangle}) {
    SampleDesign d;
    d.length = 8368;  // one second
    d.layers.push_back(Layer{.wave = wave, .freq_hz = 220});
    const auto s = synthesise(d);
    EXPECT_NEAR(crossings(s, 0, s.size()), 440, 6) << static_cast<int>(wave);
  }
}

TEST(Synthesiser, PitchSweepFallsToItsEnd) {
  SampleDesign d;
  d.length = 8368;
  d.layers.push_back(Layer{.freq_hz = 400, .end_freq_hz = 50, .sweep_ms = 20});
  const auto s = synthesise(d);
  EXPECT_GT(crossings(s, 0, 400), crossings(s, 4184, 4584) * 3);  // the head is far higher
  EXPECT_NEAR(crossings(s, 4184, 8368), 50, 4);  // the tail sits at 50 Hz: 25 cycles
}

TEST(Synthesiser, LoopsJoinWithoutAJump) {
  // Detuned saws through a filter, with noise: nothing of it is naturally
  // periodic over the loop, yet the jump from the loop's end to its start
  // must be no bigger than a step inside the sound.
  SampleDesign d;
  d.length = 6000;
  d.loop_start = 2000;
  d.loop_end = 6000;
  d.peak = 0.9;
  d.layers.push_back(Layer{.wave = Wave::kSaw, .freq_hz = 130.81, .attack_ms = 50, .lowpass_hz = 1500});
  d.layers.push_back(Layer{.wave = Wave::kSaw, .freq_hz = 130.81, .detune_cents = 9, .lowpass_hz = 1500});
  d.layers.push_back(Layer{.wave = Wave::kNoise, .amp = 0.1, .lowpass_hz = 800});
  const auto s = synthesise(d);
  int biggest_step = 0;
  for (std::size_t i = d.loop_start + 1; i < d.loop_end; ++i) biggest_step = std::max(biggest_step, std::abs(s[i] - s[i - 1]));
  const int seam = std::abs(s[d.loop_start] - s[d.loop_end - 1]);
  EXPECT_LE(seam, biggest_step);
}

TEST(Synthesiser, LevelsSilenceAndPeak) {
  SampleDesign quiet;
  quiet.length = 100;
  quiet.layers.push_back(Layer{.amp = 0});
  EXPECT_EQ(synthesise(quiet), std::vector<std::uint8_t>(100, 0x80));

  SampleDesign loud;
  loud.length = 4000;
  loud.peak = 0.5;
  loud.layers.push_back(Layer{.wave = Wave::kSquare, .freq_hz = 100, .amp = 7});
  const auto s = synthesise(loud);
  const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
  EXPECT_NEAR(std::max(0x80 - *lo, *hi - 0x80), 64, 1);

  SampleDesign clipped;  // too hot, no peak: clipped at the rails, never wrapped
  clipped.length = 1000;
  clipped.layers.push_back(Layer{.freq_hz = 100, .amp = 3});
  const auto c = synthesise(clipped);
  EXPECT_EQ(*std::max_element(c.begin(), c.end()), 255);
  EXPECT_EQ(*std::min_element(c.begin(), c.end()), 1);
}

TEST(Synthesiser, DecayAndFadeEndInSilence) {
  SampleDesign d;
  d.length = 4000;
  d.fade_out_ms = 50;
  d.layers.push_back(Layer{.wave = Wave::kNoise, .decay_ms = 100});
  const auto s = synthesise(d);
  int head = 0, tail = 0;
  for (int i = 0; i < 400; ++i) head = std::max(head, std::abs(s[static_cast<std::size_t>(i)] - 0x80));
  for (int i = 3600; i < 4000; ++i) tail = std::max(tail, std::abs(s[static_cast<std::size_t>(i)] - 0x80));
  EXPECT_GT(head, 60);
  EXPECT_LE(tail, 2);
  EXPECT_EQ(s.back(), 0x80);
}

TEST(Synthesiser, RefusesLoopsOutsideTheSample) {
  SampleDesign d;
  d.length = 100;
  d.loop_start = 50;
  d.loop_end = 101;
  EXPECT_THROW(synthesise(d), std::invalid_argument);
  d.loop_end = 50;
  EXPECT_THROW(synthesise(d), std::invalid_argument);
}

}  // namespace
}  // namespace kelvo::songc
