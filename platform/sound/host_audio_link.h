// The hand-off between the emulated card (program thread) and the host's
// audio device (its callback thread): a single-producer single-consumer ring
// of the card's output bytes, and the count of frames the host has taken.
//
// The card slaved to the link plays up to `consumed + lead` frames: its play
// position moves exactly as fast as the host device eats samples, so the two
// clocks cannot drift apart and the ring never holds more than the lead plus
// one burst. Nothing else is shared between the threads.
//
// Host door: shared with the host audio device's callback thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/sound/card_output.h"

namespace kelvo::platform {

class HostAudioLink : public OutputSink {
 public:
  // capacity_bytes: the ring's size (a power of two is not required).
  explicit HostAudioLink(std::size_t capacity_bytes = 1 << 18, std::uint32_t lead_ms = 60);

  // --- program thread ---------------------------------------------------------
  void played(const CardFormat& format, std::span<const std::uint8_t> bytes) override;
  // How many frames of the card's current format the card may have played.
  std::uint64_t play_limit_frames(std::uint32_t rate_hz) const;

  // --- host audio thread -----------------------------------------------------
  // Copies up to out.size() bytes out of the ring; returns how many.
  std::size_t take(std::span<std::uint8_t> out);
  // The format of the bytes in the ring, and a counter that moves when it changes.
  CardFormat format() const;
  std::uint32_t format_generation() const { return generation_.load(std::memory_order_acquire); }

  std::uint64_t consumed_frames() const { return consumed_frames_.load(std::memory_order_acquire); }

 private:
  std::vector<std::uint8_t> ring_;
  std::atomic<std::size_t> head_{0};  // written by the program thread
  std::atomic<std::size_t> tail_{0};  // written by the host thread
  std::atomic<std::uint64_t> consumed_frames_{0};
  std::atomic<std::uint32_t> rate_hz_{0};
  std::atomic<std::uint32_t> shape_{0};  // channels | bits << 8
  std::atomic<std::uint32_t> generation_{0};
  std::uint32_t lead_ms_;
};

}  // namespace kelvo::platform
