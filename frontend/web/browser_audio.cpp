#include "frontend/web/browser_audio.h"

#include <algorithm>

#include "frontend/web/card_samples.h"

namespace kelvo::frontend::web {

BrowserAudio::BrowserAudio(std::uint32_t lead_ms) : link_(1 << 18, lead_ms) {}

void BrowserAudio::consume_by_machine_time(platform::Picos now) {
  if (device_) return;
  const std::uint32_t rate_hz = link_.format().rate_hz;
  if (rate_hz != last_rate_hz_) remainder_ = 0;
  last_rate_hz_ = rate_hz;
  // Before the card first plays there is nothing to consume: time starts
  // counting at its first frames.
  if (!have_last_ || rate_hz == 0 || now < last_now_) {
    have_last_ = true;
    last_now_ = now;
    return;
  }
  const auto scaled = (unsigned __int128)(now - last_now_) * rate_hz + remainder_;
  last_now_ = now;
  const auto frames = std::uint64_t(scaled / platform::kPicosPerSecond);
  remainder_ = std::uint64_t(scaled % platform::kPicosPerSecond);
  owed_frames_ += frames;
  take(owed_frames_);
}

std::span<const float> BrowserAudio::start_device() {
  device_ = true;
  owed_frames_ = 0;
  // Whatever the ring holds: at most the lead the card has played ahead.
  return take(std::uint64_t(1) << 40);
}

std::span<const float> BrowserAudio::device_played(std::uint64_t frames) {
  device_frames_ += frames;
  owed_frames_ += frames;
  return take(owed_frames_);
}

std::span<const float> BrowserAudio::take(std::uint64_t frames) {
  floats_.clear();
  const platform::CardFormat format = link_.format();
  const std::uint32_t frame_bytes = std::max<std::uint32_t>(1, format.frame_bytes());
  constexpr std::size_t kChunkBytes = 16384;
  while (frames > 0) {
    const std::size_t want = std::size_t(std::min<std::uint64_t>(frames, kChunkBytes / frame_bytes)) * frame_bytes;
    bytes_.resize(want);
    const std::size_t got = link_.take(bytes_);
    if (got == 0) break;
    append_stereo_floats(format, std::span(bytes_.data(), got), floats_);
    const std::uint64_t got_frames = got / frame_bytes;
    frames -= got_frames;
    // Only the owed frames count against the debt; a device start takes
    // everything without owing.
    owed_frames_ -= std::min(owed_frames_, got_frames);
  }
  return floats_;
}

}  // namespace kelvo::frontend::web
