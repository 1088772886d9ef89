// The reference check: a small ProTracker module made here is rendered by
// libxmp (a player nobody here wrote) and by our converter and player at the
// same rate, both without interpolation. Their loudness over 20 ms windows
// must agree, and every row must start at the same sample within one tick.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "music/module_renderer.h"
#include "tests/support/mod_builder.h"
#include "tools/modimage/module_image_writer.h"
#include "tools/modimage/pcm_levels.h"
#include "tools/modimage/protracker.h"

namespace kelvo::modimage {
namespace {

using testing::amiga_period;
using testing::ModBuilder;

constexpr int kRateHz = 44100;
constexpr double kSeconds = 18;
using RowKey = std::pair<int, int>;  // position, row

std::vector<std::int8_t> decaying_noise(int length) {
  std::vector<std::int8_t> v(static_cast<std::size_t>(length));
  std::uint32_t s = 12345;
  for (int i = 0; i < length; ++i) {
    s = s * 1103515245u + 12345u;
    const double env = std::exp(-i / 900.0);
    v[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(static_cast<int>((static_cast<int>(s >> 16 & 0xFF) - 128) * env));
  }
  return v;
}

// Four channels over three patterns, every one of them rising and falling so
// that the loudness has a shape to follow: drums, a bass that slides down
// after each note, a melody of cut notes with set volumes and arpeggios, a
// swelling note with vibrato; speed and tempo changes, a tone portamento and
// a pattern break.
std::vector<std::uint8_t> reference_module() {
  ModBuilder mod;
  mod.sample(1).data = decaying_noise(4000);
  mod.sample(2).data = testing::square_wave(2048, 64, 90);
  mod.sample(2).loop_length = 2048;
  mod.sample(2).volume = 48;
  mod.sample(3).data = testing::square_wave(1024, 32, 70);
  mod.sample(3).loop_start = 512;
  mod.sample(3).loop_length = 512;
  mod.sample(3).finetune = 3;
  mod.sample(3).volume = 40;
  mod.order() = {0, 1, 2, 0};
  for (int p = 0; p < 3; ++p) {
    for (int r = 0; r < 64; r += 8) mod.cell(p, r, 0, 1, amiga_period(2, 0), 0xC, r % 16 ? 32 : 64);
    for (int r = 4; r < 64; r += 16) {
      mod.cell(p, r, 1, 2, amiga_period(1, (r / 16 * 5) % 12));
      mod.cell(p, r + 1, 1, 0, 0, 0xA, 0x08);
      mod.cell(p, r + 2, 1, 0, 0, 0xA, 0x0F);
    }
    for (int r = 2; r < 64; r += 4) {
      const int step = (r / 4 + p) % 7;
      const int period = amiga_period(2 + step % 2, (step * 3) % 12);
      if (r % 8 == 2) mod.cell(p, r, 2, 3, period, 0x0, 0x37);
      else mod.cell(p, r, 2, 3, period, 0xC, 20 + step * 6);
      mod.cell(p, r + 1, 2, 0, 0, 0xE, 0xC2);
    }
    for (int r = 0; r < 64; r += 32) {
      mod.cell(p, r, 3, 2, amiga_period(3, p * 2), 0xC, 0x08);
      for (int k = 1; k < 12; ++k) mod.cell(p, r + k, 3, 0, 0, 0x6, 0x30);  // vibrato going on, louder
      for (int k = 12; k < 24; ++k) mod.cell(p, r + k, 3, 0, 0, 0xA, 0x03);
    }
  }
  mod.cell(0, 0, 0, 1, amiga_period(2, 0), 0xF, 0x05);   // speed 5
  mod.cell(1, 0, 0, 1, amiga_period(2, 0), 0xF, 0x96);   // tempo 150: 60 Hz ticks
  mod.cell(2, 40, 3, 0, amiga_period(2, 7), 0x3, 0x08);  // glide
  mod.cell(2, 32, 2, 0, 0, 0xD, 0x00);                   // break after row 32
  return mod.bytes();
}

struct Render {
  std::vector<float> mono;
  std::map<RowKey, std::size_t> row_start;  // frame where each row first starts, in song time
  // The first audible frame. The song starts with a drum hit on row 0, so this
  // is where song time 0 lies in the output: the emulated card plays its
  // buffer a lap behind the mixer, as the DOS kit did, and libxmp has no such
  // delay. Both renders are compared from here.
  std::size_t onset() const {
    for (std::size_t i = 0; i < mono.size(); ++i)
      if (std::abs(mono[i]) > 0.01f) return i;
    return mono.size();
  }
};

Render render_with_libxmp(std::vector<std::uint8_t> mod, int interpolation = XMP_INTERP_NEAREST) {
  Render out;
  xmp_context ctx = xmp_create_context();
  EXPECT_EQ(xmp_load_module_from_memory(ctx, mod.data(), static_cast<long>(mod.size())), 0);
  EXPECT_EQ(xmp_start_player(ctx, kRateHz, 0), 0);
  xmp_set_player(ctx, XMP_PLAYER_INTERP, interpolation);
  const auto frames = static_cast<std::size_t>(kSeconds * kRateHz);
  xmp_frame_info fi;
  while (out.mono.size() < frames && xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &fi);
    if (fi.loop_count > 0) break;
    if (fi.frame == 0) out.row_start.emplace(RowKey{fi.pos, fi.row}, out.mono.size());
    const auto* s = static_cast<const std::int16_t*>(fi.buffer);
    for (int i = 0; i + 1 < fi.buffer_size / 2; i += 2) out.mono.push_back((s[i] + s[i + 1]) / 65536.0f);
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return out;
}

Render render_with_ours(const std::vector<std::uint8_t>& mod) {
  Render out;
  const auto image = write_module_image(convert_protracker(mod).song);
  ModuleRenderer renderer(image, platform::CardKind::Sb16, kRateHz, true, false);
  EXPECT_TRUE(renderer.ok());
  EXPECT_EQ(renderer.format().rate_hz, static_cast<std::uint32_t>(kRateHz));
  // Tick k of the song starts at the frames of the ticks before it.
  double frames_before = 0, last_tick_frames = 0;
  auto& player = renderer.player();
  player.on_tick = [&](const kit::TickTrace& t) {
    if (last_tick_frames > 0) frames_before += last_tick_frames;
    last_tick_frames = static_cast<double>(kRateHz) / player.tick_hz();
    if (t.tick == 0) out.row_start.emplace(RowKey{t.position, t.row}, static_cast<std::size_t>(frames_before));
  };
  const auto pcm = renderer.render(static_cast<std::uint32_t>(kSeconds * kRateHz));
  const auto samples = pcm_to_float(pcm, {renderer.format().rate_hz, renderer.format().channels, renderer.format().bits});
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) out.mono.push_back((samples[i] + samples[i + 1]) / 2);
  return out;
}

// The GUS kit's player on the GF1, which interpolates linearly: each tick
// lasts the PIT period its timer handler would wait.
Render render_with_gus(const std::vector<std::uint8_t>& mod) {
  Render out;
  const auto image = write_module_image(convert_protracker(mod).song);
  ModuleRenderer renderer(image, platform::CardKind::Gus);
  EXPECT_TRUE(renderer.ok());
  EXPECT_EQ(renderer.format().rate_hz, static_cast<std::uint32_t>(kRateHz));
  double frames_before = 0, last_tick_frames = 0;
  kit::GusPlayer& player = *renderer.gus_player();
  player.on_tick = [&](const kit::TickTrace& t) {
    if (last_tick_frames > 0) frames_before += last_tick_frames;
    const std::uint16_t tempo = player.tempo();
    const double counts = kit::GusKit::divisor_for(tempo) * (kit::GusKit::halves_ticks(tempo) ? 2.0 : 1.0);
    last_tick_frames = kRateHz * counts / 1193182.0;
    if (t.tick == 0) out.row_start.emplace(RowKey{t.position, t.row}, static_cast<std::size_t>(frames_before));
  };
  const auto pcm = renderer.render(static_cast<std::uint32_t>(kSeconds * kRateHz));
  const auto samples = pcm_to_float(pcm, {renderer.format().rate_hz, renderer.format().channels, renderer.format().bits});
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) out.mono.push_back((samples[i] + samples[i + 1]) / 2);
  return out;
}

TEST(ReferenceCheck, OnTheGusLoudnessAndRowTimingFollowLibxmp) {
  const auto mod = reference_module();
  const Render theirs = render_with_libxmp(mod, XMP_INTERP_LINEAR);
  const Render ours = render_with_gus(mod);
  ASSERT_GE(ours.mono.size(), static_cast<std::size_t>(15 * kRateHz));
  const std::size_t their_onset = theirs.onset(), our_onset = ours.onset();
  EXPECT_LT(our_onset, static_cast<std::size_t>(kRateHz / 20)) << "the GF1 plays as the voices start";
  const std::size_t window = kRateHz / 50;
  const auto a = loudness_envelope(std::span(theirs.mono).subspan(their_onset), 1, window);
  const auto b = loudness_envelope(std::span(ours.mono).subspan(our_onset), 1, window);
  const double r = correlation(a, b);
  RecordProperty("gus_envelope_correlation", std::to_string(r));
  // 0.88 here against 0.95 on the DSMI path: the rows start within a few
  // frames of libxmp's, yet some notes' rises and cuts land one 20 ms
  // window later (an open question, see docs/FIDELITY.md).
  EXPECT_GE(r, 0.85);
  int compared = 0;
  for (const auto& [key, start] : theirs.row_start) {
    const auto it = ours.row_start.find(key);
    if (it == ours.row_start.end()) continue;
    ++compared;
    EXPECT_LE(std::abs(static_cast<double>(it->second) - static_cast<double>(start)), kRateHz / 60.0)
        << "position " << key.first << " row " << key.second;
  }
  EXPECT_GE(compared, 64 + 64 + 33 + 10);
}

// EEx becomes 98h, which the GUS player honours: the row lasts x + 1 times.
TEST(ReferenceCheck, OnTheGusAPatternDelayFromAModIsKept) {
  ModBuilder mod;
  mod.sample(1).data = testing::square_wave(2048, 64, 90);
  mod.sample(1).loop_length = 2048;
  mod.order() = {0};
  mod.cell(0, 0, 0, 1, amiga_period(2, 0), 0xE, 0xE2);
  mod.cell(0, 1, 0, 1, amiga_period(2, 4));
  const auto image = write_module_image(convert_protracker(mod.bytes()).song);
  ModuleRenderer renderer(image, platform::CardKind::Gus);
  ASSERT_TRUE(renderer.ok());
  std::vector<int> rows;
  renderer.gus_player()->on_tick = [&](const kit::TickTrace& t) { rows.push_back(t.row); };
  renderer.render(kRateHz);
  ASSERT_GE(rows.size(), 20u);
  EXPECT_EQ(std::count(rows.begin(), rows.begin() + 20, 0), 18) << "row 0: 3 x speed 6";
  EXPECT_EQ(rows[18], 1);
}

TEST(ReferenceCheck, LoudnessAndRowTimingFollowLibxmp) {
  const auto mod = reference_module();
  const Render theirs = render_with_libxmp(mod);
  const Render ours = render_with_ours(mod);
  ASSERT_GE(theirs.mono.size(), static_cast<std::size_t>(15 * kRateHz));
  ASSERT_GE(ours.mono.size(), static_cast<std::size_t>(15 * kRateHz));

  const std::size_t their_onset = theirs.onset(), our_onset = ours.onset();
  EXPECT_LT(their_onset, 64u);
  EXPECT_LT(our_onset, static_cast<std::size_t>(kRateHz / 10)) << "more than 100 ms of output latency";
  RecordProperty("output_latency_frames", static_cast<int>(our_onset));

  const std::size_t window = kRateHz / 50;  // 20 ms
  const auto a = loudness_envelope(std::span(theirs.mono).subspan(their_onset), 1, window);
  const auto b = loudness_envelope(std::span(ours.mono).subspan(our_onset), 1, window);
  const double r = correlation(a, b);
  RecordProperty("envelope_correlation", std::to_string(r));
  EXPECT_GE(r, 0.95);

  // Every row both played: positions 0, 1 and 2 (to its break) and part of 0 again.
  int compared = 0;
  for (const auto& [key, start] : theirs.row_start) {
    const auto it = ours.row_start.find(key);
    if (it == ours.row_start.end()) continue;
    ++compared;
    // One tick at the faster of the song's tick rates (60 Hz).
    EXPECT_LE(std::abs(static_cast<double>(it->second) - static_cast<double>(start)), kRateHz / 60.0)
        << "position " << key.first << " row " << key.second;
  }
  EXPECT_GE(compared, 64 + 64 + 33 + 10);
  EXPECT_FALSE(ours.row_start.count({2, 33})) << "the break after row 32 was not taken";
  EXPECT_TRUE(ours.row_start.count({3, 0}));
}

}  // namespace
}  // namespace kelvo::modimage
