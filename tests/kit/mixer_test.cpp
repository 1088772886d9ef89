// The mixer's output as the card plays it: levels, clipping, panning, loops,
// master volume, and the poll that keeps the buffer ahead of the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "music/module_renderer.h"
#include "tests/support/module_builder.h"

namespace kelvo {
namespace {

using test::Event;
using test::TestInstrument;
using test::TestModule;

// `channels` channels, each striking a constant sample of `level` at volume 64.
std::vector<std::uint8_t> constant_module(int channels, std::uint8_t level, std::int8_t pan0 = 0) {
  TestModule m;
  m.channels = std::uint8_t(channels);
  TestInstrument i;
  i.sample.assign(256, level);
  i.loop_start = 0;
  i.loop_end = 256;
  m.instruments = {i};
  m.tracks = {{{0, 0x80, 0}, {0, 60, 64}}};
  std::array<int, 16> p;
  p.fill(-1);
  for (int c = 0; c < channels; ++c) p[std::size_t(c)] = 0;
  m.positions.push_back(p);
  m.panning[0] = pan0;
  return m.build();
}

// What the card played once the mixed part reached it (the first pass over
// the buffer is the silence it was opened with).
std::vector<std::uint8_t> played_after_start(ModuleRenderer& r, std::uint32_t frames) {
  r.render(r.mixer().buffer_frames() + 200);
  return r.render(frames);
}

TEST(MixerLevels, EightBitOutputClipsInsteadOfWrapping) {
  struct Case {
    std::uint8_t level;
    bool mix16;
    std::uint8_t expected;
  };
  // Four full-scale voices: at 16-bit precision the sum saturates at the
  // clipping table's ends; at 8-bit precision each voice is cut to a quarter.
  for (const Case c : {Case{0xFF, true, 0xFF}, Case{0x00, true, 0x00}, Case{0xFF, false, 252}, Case{0x00, false, 0}}) {
    ModuleRenderer r(constant_module(4, c.level), platform::CardKind::Sb, 20000, c.mix16);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.format().bits, 8);
    EXPECT_EQ(r.mixer().sixteen_bit_mixing(), c.mix16);
    const auto out = played_after_start(r, 1000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](std::uint8_t b) { return b == c.expected; }))
        << int(c.level) << " " << c.mix16 << " first " << int(out[0]);
  }
}

TEST(MixerLevels, SixteenBitCardsIgnoreOptionBitZero) {
  ModuleRenderer r(constant_module(1, 0xC0), platform::CardKind::Sb16, 20000, false);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.mixer().sixteen_bit_mixing());
  const auto out = played_after_start(r, 10);
  // (C0h - 80h) x 64 x 2 = 8192 on both sides of the centre-panned voice.
  EXPECT_EQ(out[0] | (out[1] << 8), 8192);
  EXPECT_EQ(out[2] | (out[3] << 8), 8192);
}

TEST(MixerPanning, StereoCardsPanAndMonoCardsIgnoreIt) {
  ModuleRenderer stereo(constant_module(1, 0xC0, -63), platform::CardKind::SbPro);
  ASSERT_TRUE(stereo.ok());
  ASSERT_EQ(stereo.format().channels, 2);
  auto out = played_after_start(stereo, 100);
  EXPECT_EQ(out[0], 0xA0);  // left at full level: (C0h - 80h) x 64 x 2 >> 8 = 20h above silence
  EXPECT_EQ(out[1], 0x80);                 // right: silent

  ModuleRenderer left(constant_module(1, 0xC0, -63), platform::CardKind::Sb);
  ModuleRenderer right(constant_module(1, 0xC0, 63), platform::CardKind::Sb);
  EXPECT_EQ(played_after_start(left, 500), played_after_start(right, 500));
}

TEST(MixerVoices, LoopEndIsExclusiveAndUnloopedSamplesStop) {
  TestModule m;
  TestInstrument looped;
  looped.sample = {129, 130, 131, 132, 133};
  looped.loop_start = 1;
  looped.loop_end = 3;
  TestInstrument once = looped;
  once.loop_end = 0;
  m.instruments = {looped, once};
  m.tracks = {{}};
  std::array<int, 16> p;
  p.fill(-1);
  p[0] = 0;
  m.positions.push_back(p);
  TestModule::Layout layout;
  const auto bytes = m.build(&layout);
  for (const bool loop : {true, false}) {
    ModuleRenderer r(bytes);
    ASSERT_TRUE(r.ok());
    kit::Mixer& mx = r.mixer();
    const std::uint32_t sample = 0x28000 + layout.sample_offsets[loop ? 0 : 1];
    mx.set_sample(0, sample, 5, loop ? 1 : 0, loop ? 3 : 0);
    mx.set_rate(0, mx.rate_hz());  // one byte per frame
    mx.voice(0).volume = 64;
    const std::uint32_t at = mx.mixing_position();
    mx.mix(8);
    std::vector<int> levels;
    const auto out = r.machine().memory().ram(mx.buffer_linear() + at * 4, 8 * 4);
    for (int f = 0; f < 8; ++f) levels.push_back(std::int16_t(out[std::size_t(4 * f)] | (out[std::size_t(4 * f + 1)] << 8)) / 128);
    if (loop) {
      EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 2, 3, 2, 3, 2}));
    } else {
      EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 4, 5, 0, 0, 0}));
    }
  }
}

// Hard-left voices at one level and hard-right voices at another, mixed
// straight into the buffer over enough frames for every conversion path:
// each side clips on its own, whatever the sign of the other side's sum.
TEST(MixerOutput, EachSideClipsOnItsOwnInEveryFormat) {
  struct Case {
    platform::CardKind card;
    bool mix16;
    std::uint8_t left_level, right_level;
    int left_voices, right_voices;
    std::vector<int> frame;  // the expected sample values of one frame, left first
  };
  using platform::CardKind;
  // 16-bit precision: (s - 80h) x 64 x 2 per voice; 8-bit precision: (s - 80h) / 4.
  const Case cases[] = {
      {CardKind::Sb16, true, 0xFF, 0x00, 3, 3, {32767, -32768}},
      {CardKind::Sb16, true, 0x00, 0xFF, 3, 3, {-32768, 32767}},
      {CardKind::Sb16, true, 0xC0, 0x70, 1, 2, {8192, -4096}},
      {CardKind::Sb16, true, 0x70, 0xC0, 3, 1, {-6144, 8192}},
      {CardKind::SbPro, true, 0xFF, 0x00, 3, 3, {0xFF, 0x00}},
      {CardKind::SbPro, true, 0x70, 0xC0, 3, 1, {0x80 - 24, 0x80 + 32}},
      {CardKind::SbPro, false, 0xFF, 0x00, 5, 3, {0xFF, 0x80 - 96}},
      {CardKind::SbPro, false, 0x00, 0xFF, 3, 5, {0x80 - 96, 0xFF}},
      {CardKind::SbPro, false, 0x00, 0xC0, 2, 3, {0x80 - 64, 0x80 + 48}},
      {CardKind::Sb, true, 0xFF, 0xFF, 3, 1, {0xFF}},
      {CardKind::Sb, true, 0x00, 0xE0, 3, 2, {0x80 - 96}},
      {CardKind::Sb, false, 0x00, 0x40, 5, 1, {0x00}},
      {CardKind::Sb, false, 0x00, 0xC0, 2, 3, {0x80 - 64 + 48}},
  };
  TestModule m;
  m.channels = 8;
  TestInstrument left, right;
  m.instruments = {left, right};
  m.tracks = {{}};
  std::array<int, 16> p;
  p.fill(-1);
  p[0] = 0;
  m.positions.push_back(p);
  for (const Case& c : cases) {
    m.instruments[0].sample.assign(64, c.left_level);
    m.instruments[1].sample.assign(64, c.right_level);
    TestModule::Layout layout;
    const auto bytes = m.build(&layout);
    ModuleRenderer r(bytes, c.card, 20000, c.mix16);
    ASSERT_TRUE(r.ok());
    kit::Mixer& mx = r.mixer();
    ASSERT_GE(mx.voice_count(), c.left_voices + c.right_voices);
    for (int v = 0; v < c.left_voices + c.right_voices; ++v) {
      const bool on_left = v < c.left_voices;
      mx.set_sample(v, 0x28000 + layout.sample_offsets[on_left ? 0 : 1], 64, 0, 64);
      mx.set_rate(v, mx.rate_hz() / 2);
      mx.voice(v).volume = 64;
      mx.voice(v).panning = std::int8_t(on_left ? -63 : 63);
    }
    const std::uint32_t frames = 77;  // not a multiple of any block the conversion takes at once
    const std::uint32_t at = mx.mixing_position();
    mx.mix(frames);
    const int bytes_per = r.format().bits / 8;
    const auto out = r.machine().memory().ram(mx.buffer_linear() + at * r.format().frame_bytes(),
                                              frames * r.format().frame_bytes());
    std::vector<int> got;
    for (std::size_t i = 0; i < out.size(); i += std::size_t(bytes_per))
      got.push_back(bytes_per == 2 ? int(std::int16_t(out[i] | (out[i + 1] << 8))) : int(out[i]));
    std::vector<int> expected;
    for (std::uint32_t f = 0; f < frames; ++f) expected.insert(expected.end(), c.frame.begin(), c.frame.end());
    EXPECT_EQ(got, expected) << "card " << int(c.card) << " mix16 " << c.mix16 << " levels " << int(c.left_level)
                             << "/" << int(c.right_level);
  }
}

TEST(MixerVoices, MasterVolumeAbove64IsIgnored) {
  ModuleRenderer r(constant_module(1, 0xC0));
  kit::Mixer& mx = r.mixer();
  mx.set_master_volume(40);
  mx.set_master_volume(65);
  EXPECT_EQ(mx.master_volume(), 40);
  mx.set_master_volume(64);
  EXPECT_EQ(mx.master_volume(), 64);
}

TEST(MixerVoices, VoicesOpenedAfterPlayStartWithTheDefaultStereoPicture) {
  ModuleRenderer r(constant_module(8, 0xC0));
  std::vector<int> pans;
  for (int v = 4; v < 8; ++v) pans.push_back(r.mixer().voice(v).panning);
  EXPECT_EQ(pans, (std::vector<int>{-63, 63, -63, 63}));
}

TEST(MixerOutput, BufferIsTheLargestBlockOfTheWorkArea) {
  // 8-bit card with 16-bit mixing: volume tables, mixing space, then the buffer.
  ModuleRenderer sb(constant_module(1, 0x80), platform::CardKind::Sb);
  EXPECT_EQ(sb.mixer().buffer_linear(), 0x1C000u + 0x4210 + 0x2000);
  EXPECT_EQ(sb.mixer().buffer_frames(), 4096u);
  ModuleRenderer sb16(constant_module(1, 0x80), platform::CardKind::Sb16);
  EXPECT_EQ(sb16.mixer().buffer_linear(), 0x1C000u + 0x4210);
  EXPECT_EQ(sb16.mixer().buffer_frames(), 1024u);
}

// --- the poll ------------------------------------------------------------------------

std::vector<std::uint8_t> plain_song() {
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 60, 64}, {8, 62, 64}, {16, 64, 64}}, {});
  TestInstrument i;
  for (int k = 0; k < 2000; ++k) i.sample.push_back(std::uint8_t(128 + (k % 50) - 25));
  m.instruments = {i};
  return m.build();
}

TEST(PlayerPoll, FewerThan64FreeFramesMixNothingBeforeTheTickEnds) {
  ModuleRenderer r(plain_song());
  r.render(5000);
  platform::Machine& m = r.machine();
  kit::Player& p = r.player();
  // 30 frames at 20000 Hz: 1.5 ms.
  for (int attempt = 0; attempt < 50 && p.frames_left_in_tick() <= 30; ++attempt) {
    m.idle_until(m.now() + platform::kPicosPerMilli);
    p.poll();
  }
  ASSERT_GT(p.frames_left_in_tick(), 30u);
  const auto mixed_at = r.mixer().mixing_position();
  const auto ticks = p.ticks_played();
  m.idle_until(m.now() + 1'500'000'000ULL);
  p.poll();
  EXPECT_EQ(r.mixer().mixing_position(), mixed_at);
  EXPECT_EQ(p.ticks_played(), ticks);
  // 64 frames and more are mixed.
  m.idle_until(m.now() + 2 * platform::kPicosPerMilli);
  p.poll();
  EXPECT_NE(r.mixer().mixing_position(), mixed_at);
}

TEST(PlayerPoll, TheSongAdvancesByTheFramesMixedNotByTheCalls) {
  ModuleRenderer once(plain_song());
  ModuleRenderer often(plain_song());
  const platform::Picos span = 40 * platform::kPicosPerMilli;
  once.machine().idle_until(span);
  once.player().poll();
  for (int i = 1; i <= 8; ++i) {
    often.machine().idle_until(span * std::uint64_t(i) / 8);
    often.player().poll();
    often.player().poll();  // a second call at the same moment finds nothing to do
  }
  EXPECT_EQ(once.player().ticks_played(), often.player().ticks_played());
  EXPECT_EQ(once.mixer().mixing_position(), often.mixer().mixing_position());
  EXPECT_EQ(once.player().ticks_played(), 2u);  // 800 frames: tick 0 at once, tick 1 after 400
}

TEST(PlayerPoll, APollInsideAPollReturnsAtOnce) {
  ModuleRenderer r(plain_song());
  std::vector<std::uint64_t> nested;
  r.player().on_tick = [&](const kit::TickTrace&) {
    const auto before = r.player().ticks_played();
    const auto mixed = r.mixer().mixing_position();
    r.player().poll();
    nested.push_back(r.player().ticks_played() - before + (r.mixer().mixing_position() != mixed));
  };
  r.render(3000);
  ASSERT_FALSE(nested.empty());
  EXPECT_TRUE(std::all_of(nested.begin(), nested.end(), [](std::uint64_t n) { return n == 0; }));
}

}  // namespace
}  // namespace kelvo
