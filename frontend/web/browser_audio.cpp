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
  remainder_ = std::uint64_t(scaled % platform::kPicosPerSecond);
  // Unheard: taken and dropped. Frames the card has not played yet (a long
  // stretch between two retraces outran its lead) are taken later.
  unheard_due_ += std::uint64_t(scaled / platform::kPicosPerSecond);
  unheard_due_ -= take(unheard_due_);
  floats_.clear();
}

void BrowserAudio::start_device(std::uint32_t queue_ms) {
  device_ = true;
  queue_ms_ = queue_ms;
  handed_frames_ = 0;
  device_frames_ = 0;
}

std::span<const float> BrowserAudio::top_up() {
  floats_.clear();
  if (!device_) return floats_;
  const std::uint64_t target = std::uint64_t(link_.format().rate_hz) * queue_ms_ / 1000;
  // The device may report frames it played from a queue filled before a
  // change of rate; what it holds is never less than nothing.
  const std::uint64_t queued = handed_frames_ > device_frames_ ? handed_frames_ - device_frames_ : 0;
  if (queued < target) handed_frames_ += take(target - queued);
  return floats_;
}

std::uint64_t BrowserAudio::take(std::uint64_t frames) {
  floats_.clear();
  // One format per call: the link stops where the card changed it.
  const auto [format, generation] = link_.next_format();
  const std::uint32_t frame_bytes = std::max<std::uint32_t>(1, format.frame_bytes());
  constexpr std::size_t kChunkBytes = 16384;
  std::uint64_t taken = 0;
  while (taken < frames) {
    const std::size_t want =
        std::size_t(std::min<std::uint64_t>(frames - taken, kChunkBytes / frame_bytes)) * frame_bytes;
    bytes_.resize(want);
    const std::size_t got = link_.take(bytes_, generation);
    if (got == 0) break;
    append_stereo_floats(format, std::span(bytes_.data(), got), floats_);
    taken += got / frame_bytes;
  }
  return taken;
}

}  // namespace kelvo::frontend::web
