// The card slaved to a host audio device through the link: the device's
// consumption, not the machine clock, moves the card, so latency stays at
// the lead and the ring never runs dry, however the two clocks differ.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "music/module_renderer.h"
#include "platform/sound/host_audio_link.h"
#include "tests/support/module_builder.h"

namespace kelvo::platform {
namespace {

std::vector<std::uint8_t> song() {
  test::TestModule m = test::TestModule::single({{0, 0x80, 0}, {0, 60, 64}, {32, 0x88, 0x47}}, {});
  test::TestInstrument i;
  for (int k = 0; k < 1000; ++k) i.sample.push_back(std::uint8_t(k * 3));
  i.loop_end = 1000;
  m.instruments = {i};
  return m.build();
}

TEST(HostLink, CardFollowsTheDeviceWithoutDriftOrUnderrun) {
  constexpr std::uint32_t kLeadMs = 60;
  // The device eats 1.5% faster than the machine's clock would play, in
  // uneven bursts, over ten simulated minutes.
  for (const std::uint32_t device_frames_per_10ms : {448u, 434u}) {
    ModuleRenderer r(song(), CardKind::Sb16, 44100);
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
  ModuleRenderer r(song(), CardKind::SbPro, 20000);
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

// The link as the window uses it: the card's bytes go in on the program's
// thread while the audio device's thread takes them out. Every byte arrives
// once, in order, whatever the interleaving; under ThreadSanitizer (the
// test command's build-tsan) this is where a race on the ring would show.
TEST(HostLink, TwoThreadsPassEveryByteOnceAndInOrder) {
  constexpr std::size_t kTotal = 1 << 21;
  constexpr std::size_t kCapacity = 4096;
  HostAudioLink link(kCapacity, 60);
  const CardFormat mono8{22050, 1, 8};
  const auto value = [](std::size_t i) { return std::uint8_t(i % 251); };
  std::atomic<bool> consumer_failed{false};

  std::thread device([&] {
    std::vector<std::uint8_t> out(300);
    std::size_t taken = 0;
    while (taken < kTotal && !consumer_failed) {
      const std::size_t n = link.take(out);
      for (std::size_t i = 0; i < n; ++i)
        if (out[i] != value(taken + i)) consumer_failed = true;
      taken += n;
      if (n == 0) std::this_thread::yield();
    }
  });
  std::vector<std::uint8_t> chunk(700);
  std::size_t given = 0;
  while (given < kTotal && !consumer_failed) {
    // Only what fits: played() drops bytes beyond the ring's room.
    const std::size_t in_ring = given - std::size_t(link.consumed_frames());
    const std::size_t n = std::min({chunk.size(), kCapacity - 1 - in_ring, kTotal - given});
    if (n == 0) {
      std::this_thread::yield();
      continue;
    }
    for (std::size_t i = 0; i < n; ++i) chunk[i] = value(given + i);
    link.played(mono8, std::span(chunk.data(), n));
    given += n;
  }
  device.join();
  EXPECT_FALSE(consumer_failed);
  EXPECT_EQ(link.consumed_frames(), kTotal);
}

}  // namespace
}  // namespace kelvo::platform
