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

TEST(BuiltinSongLevels, NoClippingAndNoGapsOnThePlayersOutput) {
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

}  // namespace
}  // namespace kelvo::modimage
