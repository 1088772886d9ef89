// Host door: shared with the host audio device's callback thread.
#include "platform/sound/host_audio_link.h"

#include <algorithm>

namespace kelvo::platform {

namespace {

// A format and its generation in one word: the rate, then the generation's
// low 30 bits, stereo and 16-bit (the card's only shapes) in the top two.
// Generations are only ever compared for equality, a few apart, so the
// wrap at 2^30 changes is harmless.
constexpr std::uint32_t kGenerationMask = (1u << 30) - 1;

std::uint64_t pack(const CardFormat& f, std::uint32_t generation) {
  return std::uint64_t(f.rate_hz) | std::uint64_t(generation & kGenerationMask) << 32 |
         std::uint64_t(f.channels == 2) << 62 | std::uint64_t(f.bits == 16) << 63;
}

HostAudioLink::NextFormat unpack(std::uint64_t word) {
  HostAudioLink::NextFormat n;
  n.format.rate_hz = std::uint32_t(word);
  n.generation = std::uint32_t(word >> 32) & kGenerationMask;
  n.format.channels = (word >> 62 & 1) ? 2 : 1;
  n.format.bits = (word >> 63) ? 16 : 8;
  return n;
}

}  // namespace

HostAudioLink::HostAudioLink(std::size_t capacity_bytes, std::uint32_t lead_ms)
    : ring_(capacity_bytes), reached_(pack(CardFormat{}, 0)), lead_ms_(lead_ms) {}

void HostAudioLink::played(const CardFormat& format, std::span<const std::uint8_t> bytes) {
  const std::uint64_t head = written_.load(std::memory_order_relaxed);
  const std::uint64_t tail = taken_.load(std::memory_order_acquire);
  const std::size_t cap = ring_.size();
  // Bytes that do not fit are dropped, which only happens when the host
  // stopped pulling.
  std::size_t n = std::min(cap - std::size_t(head - tail), bytes.size());
  n -= n % std::max<std::uint32_t>(1, format.frame_bytes());
  if (n == 0) return;
  if (!written_any_ || format != written_format_) {
    const std::uint32_t made = changes_made_.load(std::memory_order_relaxed);
    if (made - changes_reached_.load(std::memory_order_acquire) == kChanges) return;
    changes_[made % kChanges] = Change{head, format};
    // Published before the bytes: a reader that sees them sees the change.
    changes_made_.store(made + 1, std::memory_order_release);
    written_format_ = format;
    written_any_ = true;
  }
  std::size_t at = std::size_t(head % cap);
  for (std::size_t i = 0; i < n;) {
    const std::size_t run = std::min(n - i, cap - at);
    std::copy_n(bytes.begin() + std::ptrdiff_t(i), run, ring_.begin() + std::ptrdiff_t(at));
    at = (at + run) % cap;
    i += run;
  }
  written_.store(head + n, std::memory_order_release);
}

std::uint64_t HostAudioLink::play_limit_frames(std::uint32_t rate_hz) const {
  return consumed_frames() + std::uint64_t(rate_hz) * lead_ms_ / 1000;
}

HostAudioLink::NextFormat HostAudioLink::next_format() const {
  // The change at the reader's position, not yet reached by a take(), is
  // the format of the next bytes. Should the reader reach it meanwhile,
  // reached_ holds it with its generation.
  const std::uint32_t reached = changes_reached_.load(std::memory_order_acquire);
  if (changes_made_.load(std::memory_order_acquire) != reached) {
    const Change& c = changes_[reached % kChanges];
    if (c.at == taken_.load(std::memory_order_acquire)) return NextFormat{c.format, (reached + 1) & kGenerationMask};
  }
  return unpack(reached_.load(std::memory_order_acquire));
}

std::size_t HostAudioLink::take(std::span<std::uint8_t> out, std::uint32_t generation) {
  std::uint64_t tail = taken_.load(std::memory_order_relaxed);
  const std::uint64_t head = written_.load(std::memory_order_acquire);
  std::uint32_t reached = changes_reached_.load(std::memory_order_relaxed);
  const std::uint32_t made = changes_made_.load(std::memory_order_acquire);
  // The next bytes begin a new format: the reader is there now.
  while (reached != made && changes_[reached % kChanges].at == tail) {
    reached_.store(pack(changes_[reached % kChanges].format, reached + 1), std::memory_order_release);
    changes_reached_.store(++reached, std::memory_order_release);
  }
  const NextFormat now = unpack(reached_.load(std::memory_order_relaxed));
  if (now.generation != (generation & kGenerationMask)) return 0;
  std::uint64_t end = head;
  if (reached != made) end = std::min(end, changes_[reached % kChanges].at);
  const std::size_t frame = std::max<std::uint32_t>(1, now.format.frame_bytes());
  std::size_t n = std::size_t(std::min<std::uint64_t>(end - tail, out.size()));
  n -= n % frame;
  const std::size_t cap = ring_.size();
  std::size_t at = std::size_t(tail % cap);
  for (std::size_t i = 0; i < n;) {
    const std::size_t run = std::min(n - i, cap - at);
    std::copy_n(ring_.begin() + std::ptrdiff_t(at), run, out.begin() + std::ptrdiff_t(i));
    at = (at + run) % cap;
    i += run;
  }
  tail += n;
  taken_.store(tail, std::memory_order_release);
  consumed_frames_.fetch_add(n / frame, std::memory_order_acq_rel);
  return n;
}

}  // namespace kelvo::platform
