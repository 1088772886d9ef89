// The window's audio device kept at the card's own format: opened again on
// the program's thread when the card's format changes or the device goes
// away, with no byte lost or mislabelled, and no card left waiting for a
// device that will not come back.
#include "frontend/audio_follower.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "music/module_renderer.h"
#include "tests/support/module_builder.h"

namespace kelvo::frontend {
namespace {

using platform::CardFormat;

constexpr std::uint32_t kLeadMs = 60;

// A device that takes the link's bytes of the generation it was opened for,
// as SDL's callback does, whenever the test lets it play.
struct FakeOutput : AudioOutput {
  explicit FakeOutput(platform::HostAudioLink& l) : link(l) {}
  bool open(const CardFormat& format, std::uint32_t generation) override {
    if (!opens) return false;
    opened.emplace_back(format, generation);
    open_format = format;
    open_generation = generation;
    alive = true;
    return true;
  }
  void close() override { open_generation.reset(); }
  bool playing() const override { return open_generation && alive; }
  // The device plays `ms` milliseconds of its format.
  void play(std::uint32_t ms) {
    if (!playing() || open_format.rate_hz == 0) return;
    std::vector<std::uint8_t> buffer(std::size_t(open_format.rate_hz) * ms / 1000 *
                                     open_format.frame_bytes());
    const std::size_t n = link.take(buffer, *open_generation);
    heard.insert(heard.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
  }

  platform::HostAudioLink& link;
  bool opens = true, alive = true;
  CardFormat open_format;
  std::optional<std::uint32_t> open_generation;
  std::vector<std::pair<CardFormat, std::uint32_t>> opened;
  std::vector<std::uint8_t> heard;
};

// The card's machine, its link, the device and the follower, a retrace at a
// time: the machine's 10 ms, the device's 10 ms, the follower's look.
struct Rig {
  Rig()
      : r(test::endless_note_song(), platform::CardKind::Sb16, 22050),
        output(link),
        follower(r.hardware(), link, output, err) {
    r.hardware().card()->add_sink(&played);
  }
  void retraces(int n) {
    for (int i = 0; i < n; ++i) {
      platform::Machine& m = r.machine();
      m.idle_until(m.now() + 10 * platform::kPicosPerMilli);
      r.player().poll();
      output.play(10);
      follower.on_retrace();
    }
    r.hardware().card()->catch_up();
  }
  std::uint64_t frames_played() { return r.hardware().card()->frames_played(); }

  ModuleRenderer r;
  platform::HostAudioLink link{1 << 16, kLeadMs};
  FakeOutput output;
  std::ostringstream err;
  AudioFollower follower;
  platform::CaptureSink played;
};

TEST(AudioFollower, OpensTheDeviceAgainAtTheCardsOwnFormat) {
  Rig rig;
  ASSERT_TRUE(rig.r.ok());
  ASSERT_TRUE(rig.follower.start());
  rig.retraces(300);
  // First opened before the card played, then once at its format, and
  // left alone from there on.
  const CardFormat card = rig.r.format();
  ASSERT_EQ(rig.output.opened.size(), 2u);
  EXPECT_EQ(rig.output.opened[0].second, 0u);
  EXPECT_EQ(rig.output.opened[1], std::make_pair(card, 1u));
  // The device heard every byte the card played, in order, but the lead
  // still in the ring; and the card kept the device's pace.
  const std::vector<std::uint8_t>& all = rig.played.bytes();
  ASSERT_GE(all.size(), rig.output.heard.size());
  EXPECT_TRUE(std::equal(rig.output.heard.begin(), rig.output.heard.end(), all.begin()));
  EXPECT_EQ(rig.frames_played(), rig.link.consumed_frames() + card.rate_hz * kLeadMs / 1000);
  EXPECT_GT(rig.link.consumed_frames(), card.rate_hz * 2u);
  EXPECT_EQ(rig.err.str(), "");
}

TEST(AudioFollower, ADeviceTakenAwayIsOpenedAgainWithNothingLost) {
  Rig rig;
  ASSERT_TRUE(rig.follower.start());
  rig.retraces(100);
  rig.output.alive = false;  // unplugged
  rig.retraces(100);
  const CardFormat card = rig.r.format();
  ASSERT_EQ(rig.output.opened.size(), 3u);
  EXPECT_EQ(rig.output.opened[2], std::make_pair(card, 1u));
  const std::vector<std::uint8_t>& all = rig.played.bytes();
  EXPECT_TRUE(std::equal(rig.output.heard.begin(), rig.output.heard.end(), all.begin()));
  EXPECT_EQ(rig.frames_played(), rig.link.consumed_frames() + card.rate_hz * kLeadMs / 1000);
  EXPECT_TRUE(rig.follower.following());
}

// A card slaved to a device that never plays again would hold the machine's
// music (and a program waiting for its interrupt) at the lead for ever.
TEST(AudioFollower, WithNoDeviceToOpenTheCardGoesBackToTheMachineClock) {
  Rig rig;
  ASSERT_TRUE(rig.follower.start());
  rig.output.opens = false;
  rig.retraces(5);  // the card starts; its format's device does not open
  EXPECT_FALSE(rig.follower.following());
  EXPECT_EQ(rig.err.str(), "kelvo: the audio output went away; the reader goes on silent\n");
  const std::uint64_t before = rig.frames_played();
  rig.retraces(100);  // a second of machine time
  const std::uint32_t rate = rig.r.format().rate_hz;
  EXPECT_NEAR(double(rig.frames_played() - before), rate, rate * 0.05);
  EXPECT_EQ(rig.err.str(), "kelvo: the audio output went away; the reader goes on silent\n") << "said once";
}

TEST(AudioFollower, NoDeviceAtAllLeavesTheCardOnTheMachineClock) {
  Rig rig;
  rig.output.opens = false;
  EXPECT_FALSE(rig.follower.start());
  rig.retraces(100);
  EXPECT_NEAR(double(rig.frames_played()), rig.r.format().rate_hz, rig.r.format().rate_hz * 0.05);
}

// Each callback asks for about as long as at 48 kHz, never for more than
// half the link's lead (the card plays no further ahead than the lead, so
// a longer buffer would be filled with silence at every callback).
TEST(AudioFollower, DeviceBufferIsAboutTwentyMillisecondsAtEveryCardRate) {
  for (const std::uint32_t rate :
       {3906u, 4000u, 8000u, 11025u, 20000u, 22050u, 22222u, 44100u, 48000u, 65535u}) {
    const std::uint32_t frames = device_buffer_frames(rate);
    EXPECT_EQ(frames & (frames - 1), 0u) << rate << ": a power of two";
    const double ms = 1000.0 * frames / rate;
    EXPECT_GE(ms, 15.0) << rate;
    EXPECT_LE(ms, kLeadMs / 2.0) << rate;
  }
}

}  // namespace
}  // namespace kelvo::frontend
