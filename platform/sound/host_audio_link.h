// The hand-off between the emulated card (program thread) and the host's
// audio device (its callback thread): a single-producer single-consumer ring
// of the card's output bytes, and the count of frames the host has taken.
//
// The card slaved to the link plays up to `consumed + lead` frames: its play
// position moves exactly as fast as the host device eats samples, so the two
// clocks cannot drift apart and the ring never holds more than the lead plus
// one burst. Nothing else is shared between the threads.
//
// The ring remembers where the card's format changed: take() hands out the
// bytes of one format at a time and never runs past such a point, so a
// device opened for one format plays exactly that format's bytes, and the
// next format's wait in the ring for a device that plays them.
//
// Host door: shared with the host audio device's callback thread.
#pragma once

#include <array>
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

  // --- either thread -----------------------------------------------------------
  // The format of the bytes take() hands out next, and its generation: 0
  // before the card first played, one more at every change of format. The
  // two belong together: read them at once.
  struct NextFormat {
    CardFormat format;
    std::uint32_t generation = 0;
  };
  NextFormat next_format() const;
  CardFormat format() const { return next_format().format; }
  std::uint32_t format_generation() const { return next_format().generation; }

  std::uint64_t consumed_frames() const { return consumed_frames_.load(std::memory_order_acquire); }

  // --- host audio thread -----------------------------------------------------
  // Copies up to out.size() bytes of generation `generation`'s format out of
  // the ring: nothing when the next bytes are of another format, and never
  // past the point where the format changes. Returns how many.
  std::size_t take(std::span<std::uint8_t> out, std::uint32_t generation);
  // The same for whatever format comes next (a reader that checks the format
  // on the same thread as the card plays, or that knows it does not change).
  std::size_t take(std::span<std::uint8_t> out) { return take(out, format_generation()); }

 private:
  // Changes of format the reader has not reached yet. The card changes its
  // format when the program starts it again, a handful of times a run; a
  // reader more changes behind than this makes the card's bytes wait (they
  // are dropped, as when the ring is full), never mislabelled.
  static constexpr std::uint32_t kChanges = 8;
  struct Change {
    std::uint64_t at = 0;  // the bytes written before the first of the new format
    CardFormat format;
  };

  std::vector<std::uint8_t> ring_;
  // Bytes ever written and taken: the ring holds written - taken of them.
  std::atomic<std::uint64_t> written_{0};  // by the program thread
  std::atomic<std::uint64_t> taken_{0};    // by the host thread
  std::atomic<std::uint64_t> consumed_frames_{0};
  std::array<Change, kChanges> changes_{};
  std::atomic<std::uint32_t> changes_made_{0};     // by the program thread
  std::atomic<std::uint32_t> changes_reached_{0};  // by the host thread
  // The format of the bytes at the reader with its generation, packed so
  // that another thread reads the two together.
  std::atomic<std::uint64_t> reached_{0};
  CardFormat written_format_;  // program thread only
  bool written_any_ = false;   // program thread only
  std::uint32_t lead_ms_;
};

}  // namespace kelvo::platform
