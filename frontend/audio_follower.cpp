#include "frontend/audio_follower.h"

namespace kelvo::frontend {

std::uint16_t device_buffer_frames(std::uint32_t rate_hz) {
  const std::uint64_t target = std::uint64_t(rate_hz) * 1024 / 48000;
  std::uint64_t frames = 1;
  while (frames * 2 <= target && frames < 16384) frames *= 2;
  // The next power of two when the target lies nearer to it by ratio.
  if (frames < 32768 && target * target > 2 * frames * frames) frames *= 2;
  return std::uint16_t(frames);
}

AudioFollower::~AudioFollower() { release(); }

bool AudioFollower::start() {
  if (!open(link_.next_format())) return false;
  // From here the card plays only what the output consumes.
  sound_.follow_host(&link_);
  following_ = true;
  return true;
}

void AudioFollower::on_retrace() {
  if (!following_) return;
  const platform::HostAudioLink::NextFormat next = link_.next_format();
  if (next.generation == open_generation_ && output_.playing()) return;
  output_.close();
  if (open(next)) return;
  release();
  err_ << "kelvo: the audio output went away; the reader goes on silent\n";
}

bool AudioFollower::open(const platform::HostAudioLink::NextFormat& next) {
  if (!output_.open(next.format, next.generation)) return false;
  open_generation_ = next.generation;
  return true;
}

void AudioFollower::release() {
  if (!following_) return;
  output_.close();
  // Nothing consumes the link any more: the card must not wait for it.
  sound_.follow_host(nullptr);
  following_ = false;
}

}  // namespace kelvo::frontend
