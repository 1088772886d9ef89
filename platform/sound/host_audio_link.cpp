// Host door: shared with the host audio device's callback thread.
#include "platform/sound/host_audio_link.h"

#include <algorithm>

namespace kelvo::platform {

HostAudioLink::HostAudioLink(std::size_t capacity_bytes, std::uint32_t lead_ms)
    : ring_(capacity_bytes), lead_ms_(lead_ms) {}

void HostAudioLink::played(const CardFormat& format, std::span<const std::uint8_t> bytes) {
  const std::uint32_t shape = std::uint32_t(format.channels) | (std::uint32_t(format.bits) << 8);
  if (rate_hz_.load(std::memory_order_relaxed) != format.rate_hz || shape_.load(std::memory_order_relaxed) != shape) {
    rate_hz_.store(format.rate_hz, std::memory_order_relaxed);
    shape_.store(shape, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
  }
  std::size_t head = head_.load(std::memory_order_relaxed);
  const std::size_t tail = tail_.load(std::memory_order_acquire);
  const std::size_t cap = ring_.size();
  const std::size_t used = (head + cap - tail) % cap;
  // One slot stays empty to tell full from empty. Bytes that do not fit are
  // dropped, which only happens when the host stopped pulling.
  const std::size_t room = cap - 1 - used;
  std::size_t n = std::min(room, bytes.size());
  n -= n % std::max<std::uint32_t>(1, format.frame_bytes());
  for (std::size_t i = 0; i < n;) {
    const std::size_t run = std::min(n - i, cap - head);
    std::copy_n(bytes.begin() + std::ptrdiff_t(i), run, ring_.begin() + std::ptrdiff_t(head));
    head = (head + run) % cap;
    i += run;
  }
  head_.store(head, std::memory_order_release);
}

std::uint64_t HostAudioLink::play_limit_frames(std::uint32_t rate_hz) const {
  return consumed_frames() + std::uint64_t(rate_hz) * lead_ms_ / 1000;
}

std::size_t HostAudioLink::take(std::span<std::uint8_t> out) {
  const CardFormat f = format();
  const std::size_t frame = std::max<std::uint32_t>(1, f.frame_bytes());
  std::size_t tail = tail_.load(std::memory_order_relaxed);
  const std::size_t head = head_.load(std::memory_order_acquire);
  const std::size_t cap = ring_.size();
  std::size_t n = std::min((head + cap - tail) % cap, out.size());
  n -= n % frame;
  for (std::size_t i = 0; i < n;) {
    const std::size_t run = std::min(n - i, cap - tail);
    std::copy_n(ring_.begin() + std::ptrdiff_t(tail), run, out.begin() + std::ptrdiff_t(i));
    tail = (tail + run) % cap;
    i += run;
  }
  tail_.store(tail, std::memory_order_release);
  consumed_frames_.fetch_add(n / frame, std::memory_order_acq_rel);
  return n;
}

CardFormat HostAudioLink::format() const {
  const std::uint32_t shape = shape_.load(std::memory_order_relaxed);
  CardFormat f;
  f.rate_hz = rate_hz_.load(std::memory_order_relaxed);
  f.channels = std::uint8_t(shape & 0xFF);
  f.bits = std::uint8_t(shape >> 8);
  if (f.channels == 0) f.channels = 1;
  if (f.bits == 0) f.bits = 8;
  return f;
}

}  // namespace kelvo::platform
