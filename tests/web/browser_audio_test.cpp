// The card's clock in the page: machine time until the page's audio runs,
// then exactly what the audio device played.
#include "frontend/web/browser_audio.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvo::frontend::web {
namespace {

using platform::CardFormat;
using platform::kPicosPerMilli;

constexpr CardFormat kMono8{10000, 1, 8};

// Plays `frames` frames into the link as a card would, the n-th frame's byte
// being n & 7Fh, so what comes out shows which frames they were.
class CardFeed {
 public:
  explicit CardFeed(platform::HostAudioLink& link) : link_(link) {}
  // Plays as far as the link allows, as a slaved card does at each poll.
  void play_to_limit() {
    const std::uint64_t limit = link_.play_limit_frames(kMono8.rate_hz);
    std::vector<std::uint8_t> bytes;
    for (; played_ < limit; ++played_) bytes.push_back(std::uint8_t(played_ & 0x7F));
    link_.played(kMono8, bytes);
  }
  std::uint64_t played() const { return played_; }

 private:
  platform::HostAudioLink& link_;
  std::uint64_t played_ = 0;
};

float sample_of_frame(std::uint64_t n) { return float(int(n & 0x7F) - 0x80) / 128.0f; }

TEST(BrowserAudio, WithoutADeviceTheCardKeepsMachineTime) {
  BrowserAudio audio(100);
  CardFeed card(audio.link());
  card.play_to_limit();  // the lead: 100 ms at 10 kHz
  EXPECT_EQ(card.played(), 1000u);
  audio.consume_by_machine_time(0);
  // 14.3 ms per retrace, for 70 retraces: a second of machine time.
  const platform::Picos retrace = 14'300 * kPicosPerMilli / 1000;
  for (int i = 1; i <= 70; ++i) {
    audio.consume_by_machine_time(retrace * i);
    card.play_to_limit();
  }
  // 1.001 s of frames consumed, with the fractions carried, not dropped.
  EXPECT_EQ(audio.link().consumed_frames(), 10010u);
  EXPECT_EQ(card.played(), 11010u);
  EXPECT_EQ(audio.frames_played(), 0u);  // nothing was heard
}

TEST(BrowserAudio, TheDeviceStartsWithWhatTheCardPlayedAheadThenGetsWhatItPlayed) {
  BrowserAudio audio(100);
  CardFeed card(audio.link());
  audio.consume_by_machine_time(0);
  card.play_to_limit();
  audio.consume_by_machine_time(50 * kPicosPerMilli);  // 500 frames unheard
  card.play_to_limit();

  const auto first = audio.start_device();
  ASSERT_EQ(first.size(), 2u * 1000u);  // the lead, as stereo pairs
  EXPECT_EQ(first[0], sample_of_frame(500));
  EXPECT_EQ(first[1], sample_of_frame(500));
  EXPECT_TRUE(audio.device_running());

  // Machine time no longer moves the card; the device does.
  audio.consume_by_machine_time(10'000 * kPicosPerMilli);
  EXPECT_EQ(audio.link().consumed_frames(), 1500u);

  // The device played 128 frames before the card got round to playing
  // more: none to hand out yet, and none lost.
  EXPECT_TRUE(audio.device_played(128).empty());
  card.play_to_limit();
  EXPECT_EQ(card.played(), 2500u);
  const auto next = audio.device_played(10);
  ASSERT_EQ(next.size(), 2u * 138u);
  EXPECT_EQ(next[0], sample_of_frame(1500));
  EXPECT_EQ(next[2 * 137], sample_of_frame(1637));
  EXPECT_EQ(audio.frames_played(), 138u);
  EXPECT_EQ(audio.link().consumed_frames(), 1638u);
}

}  // namespace
}  // namespace kelvo::frontend::web
