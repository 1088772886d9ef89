// The built-in song as the reader's player plays it: clear of the rails all
// the way, and never silent where there should be music.
#include <gtest/gtest.h>

#include <cmath>

#include "data/module_image.h"
#include "music/module_renderer.h"
#include "tools/modimage/module_image_reader.h"
#include "tools/modimage/pcm_levels.h"

namespace kelvo::modimage {
namespace {

TEST(BuiltinSongOnThePlayer, NoClippingAndNoGapsOnThePlayersOutput) {
  const auto image = data::builtin_module_image();
  const double seconds = time_song(image).seconds_to_loop;
  for (auto card : {platform::CardKind::Sb16, platform::CardKind::Sb}) {
    ModuleRenderer renderer(image, card, 20000);
    ASSERT_TRUE(renderer.ok());
    const auto f = renderer.format();
    const PcmFormat format{f.rate_hz, f.channels, f.bits};
    const auto pcm = renderer.render(static_cast<std::uint32_t>(seconds * f.rate_hz));
    const LevelReport whole = measure_levels(pcm, format);
    SCOPED_TRACE(f.bits == 16 ? "16-bit stereo" : "8-bit mono");
    EXPECT_EQ(whole.clipped_share, 0.0);
    EXPECT_GT(whole.rms, std::pow(10.0, -20.0 / 20));  // louder than -20 dBFS overall
    EXPECT_LT(whole.longest_quiet_s, 0.5);             // the song starts soft, never stops
    // Every four seconds past the intro carries music.
    const auto samples = pcm_to_float(pcm, format);
    const auto env = loudness_envelope(samples, format.channels, 4 * f.rate_hz);
    for (std::size_t i = 1; i < env.size(); ++i) EXPECT_GT(env[i], std::pow(10.0, -26.0 / 20)) << "seconds " << 4 * i;
  }
}

TEST(BuiltinSongOnThePlayer, ThePlayerTakesTheSongsCourse) {
  // Positions 0 to the last once, then back to the loop position, at the time
  // the song's own tempo, speed, break and jump commands give.
  const auto image = data::builtin_module_image();
  const SongTiming timing = time_song(image);
  ModuleRenderer renderer(image, platform::CardKind::Sb16, 20000);
  ASSERT_TRUE(renderer.ok());
  std::vector<int> starts;
  double seconds = 0, loop_seen_at = -1;
  renderer.player().on_tick = [&](const kit::TickTrace& t) {
    if (t.row == 0 && t.tick == 0) {
      starts.push_back(t.position);
      if (static_cast<int>(starts.size()) == timing.positions_played + 1) loop_seen_at = seconds;
    }
    seconds += 1.0 / renderer.player().tick_hz();
  };
  renderer.render(static_cast<std::uint32_t>((timing.seconds_to_loop + 10) * renderer.format().rate_hz));
  ASSERT_GT(static_cast<int>(starts.size()), timing.positions_played);
  for (int p = 0; p < timing.positions_played; ++p) EXPECT_EQ(starts[static_cast<std::size_t>(p)], p);
  EXPECT_EQ(starts[static_cast<std::size_t>(timing.positions_played)], timing.loop_position);
  EXPECT_NEAR(loop_seen_at, timing.seconds_to_loop, 1.0 / 48);
}

}  // namespace
}  // namespace kelvo::modimage
