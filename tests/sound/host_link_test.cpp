// The card slaved to a host audio device through the link: the device's
// consumption, not the machine clock, moves the card, so latency stays at
// the lead and the ring never runs dry, however the two clocks differ.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "music/module_renderer.h"
#include "platform/sound/host_audio_link.h"
#include "tests/support/module_builder.h"

namespace kelvo::platform {
namespace {

TEST(HostLink, CardFollowsTheDeviceWithoutDriftOrUnderrun) {
  constexpr std::uint32_t kLeadMs = 60;
  // The device eats 1.5% faster than the machine's clock would play, in
  // uneven bursts, over ten simulated minutes.
  for (const std::uint32_t device_frames_per_10ms : {448u, 434u}) {
    ModuleRenderer r(test::endless_note_song(), CardKind::Sb16, 44100);
    ASSERT_TRUE(r.ok());
    HostAudioLink link(1 << 16, kLeadMs);
    r.hardware().follow_host(&link);
    SoundCard& card = *r.hardware().card();
    const std::uint64_t lead_frames = 44100 * kLeadMs / 1000;
    std::vector<std::uint8_t> device(4 * 2 * device_frames_per_10ms);
    std::uint64_t underruns = 0, max_backlog = 0;
    for (int step = 0; step < 60'000; ++step) {
      Machine& m = r.machine();
      m.idle_until(m.now() + 10 * kPicosPerMilli);
      r.player().poll();
      const std::uint32_t frames = step % 2 ? device_frames_per_10ms / 2 : device_frames_per_10ms * 3 / 2;
      const std::size_t got = link.take(std::span(device.data(), frames * 4));
      if (step > 2 && got != frames * 4) ++underruns;
      card.catch_up();
      max_backlog = std::max(max_backlog, card.frames_played() - link.consumed_frames());
    }
    EXPECT_EQ(underruns, 0u) << device_frames_per_10ms;
    EXPECT_LE(max_backlog, lead_frames) << device_frames_per_10ms;
    EXPECT_EQ(card.frames_played(), link.consumed_frames() + lead_frames);
    // The song moved with the device: 600 s of its frames at 50 ticks a second.
    const double device_seconds = double(link.consumed_frames()) / 44100.0;
    EXPECT_NEAR(double(r.player().ticks_played()), device_seconds * 50, 5);
    r.hardware().follow_host(nullptr);
  }
}

TEST(HostLink, AStalledDeviceHoldsTheCardAtTheLead) {
  ModuleRenderer r(test::endless_note_song(), CardKind::SbPro, 20000);
  HostAudioLink link(1 << 16, 100);
  r.hardware().follow_host(&link);
  const std::uint64_t before = r.hardware().card()->frames_played();
  Machine& m = r.machine();
  for (int i = 0; i < 100; ++i) {
    m.idle_until(m.now() + 10 * kPicosPerMilli);
    r.player().poll();
  }
  r.hardware().card()->catch_up();
  // Nothing consumed: the card stops at the lead, 100 ms at 20000 Hz.
  EXPECT_EQ(r.hardware().card()->frames_played(), 2000u);
  std::vector<std::uint8_t> out(1 << 16);
  EXPECT_EQ(link.take(out), (2000u - before) * 2);
  EXPECT_EQ(link.format().rate_hz, 20000u);
  EXPECT_EQ(link.format().channels, 2);
  r.hardware().follow_host(nullptr);
}

constexpr CardFormat kMono8{22050, 1, 8};
constexpr CardFormat kStereo8{22050, 2, 8};
constexpr CardFormat kStereo16{20000, 2, 16};

std::vector<std::uint8_t> bytes_from(std::uint8_t first, std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t(first + i);
  return v;
}

// A device opened for one format plays that format's bytes and no others:
// take() stops where the card changed its format, the next format shows as
// soon as its bytes are next, and a take for the wrong one gets nothing.
TEST(HostLink, TakeHandsOutOneFormatAtATime) {
  HostAudioLink link(1024, 60);
  std::vector<std::uint8_t> out(256);
  EXPECT_EQ(link.format_generation(), 0u);
  EXPECT_EQ(link.format().rate_hz, 0u);
  EXPECT_EQ(link.take(out, 0), 0u);

  link.played(kMono8, bytes_from(0, 6));
  link.played(kStereo16, bytes_from(6, 8));
  link.played(kStereo16, bytes_from(14, 4));
  link.played(kMono8, bytes_from(18, 5));
  struct Step {
    CardFormat format;
    std::uint32_t generation;
    std::uint8_t first;
    std::size_t bytes;
  };
  for (const Step& s : {Step{kMono8, 1, 0, 6}, Step{kStereo16, 2, 6, 12}, Step{kMono8, 3, 18, 5}}) {
    const HostAudioLink::NextFormat next = link.next_format();
    EXPECT_EQ(next.format, s.format) << int(s.first);
    ASSERT_EQ(next.generation, s.generation);
    EXPECT_EQ(link.take(out, s.generation - 1), 0u) << "the previous format's device takes nothing";
    ASSERT_EQ(link.take(out, s.generation), s.bytes);
    EXPECT_EQ(std::vector(out.begin(), out.begin() + std::ptrdiff_t(s.bytes)), bytes_from(s.first, s.bytes));
  }
  // Frames are counted in the format they were played in: 6 + 3 + 5.
  EXPECT_EQ(link.consumed_frames(), 14u);
  // A change that comes while the ring is empty is next at once.
  link.played(kStereo8, bytes_from(23, 2));
  EXPECT_EQ(link.next_format().generation, 4u);
  EXPECT_EQ(link.take(out, 3), 0u);
  EXPECT_EQ(link.take(out, 4), 2u);
}

// A reader that fell many changes behind makes the card's bytes of a
// further format wait (dropped, as a full ring drops them) rather than
// letting them pass under an earlier format's label.
TEST(HostLink, ChangesBeyondWhatItRemembersAreDroppedNotMislabelled) {
  HostAudioLink link(1 << 12, 60);
  const CardFormat a{11025, 1, 8}, b{22050, 1, 8};
  // Twenty runs of three bytes, alternating a and b; nothing taken meanwhile.
  for (int i = 0; i < 20; ++i) link.played(i % 2 ? b : a, bytes_from(std::uint8_t(i * 10), 3));
  std::vector<std::uint8_t> out(64);
  std::vector<std::vector<std::uint8_t>> runs;
  std::vector<CardFormat> formats;
  for (HostAudioLink::NextFormat next = link.next_format();; next = link.next_format()) {
    const std::size_t n = link.take(out, next.generation);
    if (n == 0) break;
    formats.push_back(next.format);
    runs.emplace_back(out.begin(), out.begin() + std::ptrdiff_t(n));
  }
  // The first eight runs pass, each under its own format. After that the
  // card's format went on changing where the link had no room to say so:
  // the runs in a were dropped, those in b joined the eighth run, in b.
  ASSERT_EQ(formats, (std::vector{a, b, a, b, a, b, a, b}));
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(runs[i], bytes_from(std::uint8_t(i * 10), 3)) << i;
  std::vector<std::uint8_t> last;
  for (int i = 7; i < 20; i += 2) {
    const auto run = bytes_from(std::uint8_t(i * 10), 3);
    last.insert(last.end(), run.begin(), run.end());
  }
  EXPECT_EQ(runs[7], last);
  // Caught up, the card's next change goes through with its own format.
  link.played(a, bytes_from(200, 3));
  const HostAudioLink::NextFormat next = link.next_format();
  EXPECT_EQ(next.format, a);
  EXPECT_EQ(link.take(out, next.generation), 3u);
  EXPECT_EQ(out[0], 200);
}

// The link as the window uses it: the card's bytes go in on the program's
// thread while the audio device's thread takes them out. Every byte arrives
// once, in order and under the format it was played in, whatever the
// interleaving; under ThreadSanitizer (the test command's build-tsan) this is
// where a race on the ring or on the changes of format would show.
TEST(HostLink, TwoThreadsPassEveryByteOnceInOrderAndInItsFormat) {
  constexpr std::size_t kChunk = 700;  // whole frames of every format below
  constexpr std::size_t kChunks = 3000;
  constexpr std::size_t kCapacity = 4096;
  const std::array<CardFormat, 3> formats{kMono8, kMono8, kStereo16};  // a change every other chunk
  HostAudioLink link(kCapacity, 60);
  const auto value = [](std::size_t i) { return std::uint8_t(i % 251); };
  std::atomic<bool> consumer_failed{false};
  std::atomic<std::size_t> taken_bytes{0};

  std::thread device([&] {
    std::vector<std::uint8_t> out(300);
    std::size_t taken = 0;
    while (taken < kChunk * kChunks && !consumer_failed) {
      const HostAudioLink::NextFormat next = link.next_format();
      const std::size_t n = link.take(out, next.generation);
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = taken + i;
        if (out[i] != value(at) || next.format != formats[at / kChunk % formats.size()])
          consumer_failed = true;
      }
      taken += n;
      taken_bytes.store(taken, std::memory_order_release);
      if (n == 0) std::this_thread::yield();
    }
  });
  std::vector<std::uint8_t> chunk(kChunk);
  for (std::size_t c = 0; c < kChunks && !consumer_failed; ++c) {
    // Only whole chunks, so every chunk is played in full with its format.
    while (c * kChunk - taken_bytes.load(std::memory_order_acquire) > kCapacity - kChunk && !consumer_failed)
      std::this_thread::yield();
    for (std::size_t i = 0; i < kChunk; ++i) chunk[i] = value(c * kChunk + i);
    link.played(formats[c % formats.size()], chunk);
  }
  device.join();
  EXPECT_FALSE(consumer_failed);
  EXPECT_EQ(taken_bytes.load(), kChunk * kChunks);
}

}  // namespace
}  // namespace kelvo::platform
