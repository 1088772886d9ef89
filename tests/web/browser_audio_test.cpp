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

TEST(BrowserAudio, ALongStretchBetweenRetracesIsMadeUpAfterwards) {
  BrowserAudio audio(100);
  CardFeed card(audio.link());
  audio.consume_by_machine_time(0);
  card.play_to_limit();
  // 250 ms without a retrace: the card stopped at its 100 ms lead.
  audio.consume_by_machine_time(250 * kPicosPerMilli);
  EXPECT_EQ(audio.link().consumed_frames(), 1000u);
  for (int i = 0; i < 3; ++i) {
    card.play_to_limit();
    audio.consume_by_machine_time(250 * kPicosPerMilli);
  }
  EXPECT_EQ(audio.link().consumed_frames(), 2500u);
}

TEST(BrowserAudio, TheDeviceQueueStaysFullAndTheCardMovesAsFarAsTheDevicePlayed) {
  BrowserAudio audio(100);
  CardFeed card(audio.link());
  audio.consume_by_machine_time(0);
  card.play_to_limit();
  audio.consume_by_machine_time(50 * kPicosPerMilli);  // 500 frames unheard
  card.play_to_limit();                                // frames 500..1499 in the ring

  audio.start_device(150);  // 1500 frames in the device's queue
  EXPECT_TRUE(audio.device_running());
  const auto first = audio.top_up();
  ASSERT_EQ(first.size(), 2u * 1000u);  // all the card had, as stereo pairs
  EXPECT_EQ(first[0], sample_of_frame(500));
  EXPECT_EQ(first[1], sample_of_frame(500));

  // Machine time no longer moves the card; the device does.
  audio.consume_by_machine_time(10'000 * kPicosPerMilli);
  EXPECT_EQ(audio.link().consumed_frames(), 1500u);

  card.play_to_limit();  // to 2500
  const auto second = audio.top_up();
  ASSERT_EQ(second.size(), 2u * 500u);  // the queue is full at 1500
  EXPECT_EQ(second[0], sample_of_frame(1500));
  EXPECT_TRUE(audio.top_up().empty());  // full: nothing more, however often asked

  audio.device_played(128);
  const auto third = audio.top_up();
  ASSERT_EQ(third.size(), 2u * 128u);
  EXPECT_EQ(third[0], sample_of_frame(2000));
  EXPECT_EQ(audio.frames_played(), 128u);
  // The card may now play 128 frames further than before, no more: the
  // unheard frames, the device's queue, what it played, and the link's lead.
  card.play_to_limit();
  EXPECT_EQ(card.played(), 500u + 1500u + 128u + 1000u);
}

TEST(BrowserAudio, AStartBeforeTheCardPlaysFillsTheQueueOnceItDoes) {
  BrowserAudio audio(100);
  CardFeed card(audio.link());
  audio.start_device(150);
  EXPECT_TRUE(audio.top_up().empty());  // no format yet: nothing to give
  card.play_to_limit();
  EXPECT_EQ(audio.top_up().size(), 2u * 1000u);
  card.play_to_limit();
  EXPECT_EQ(audio.top_up().size(), 2u * 500u);
}

}  // namespace
}  // namespace kelvo::frontend::web
