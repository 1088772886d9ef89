/*
 * Plays the DAC that every card shares. Each start or pause fixes an epoch, a pair of machine time
 * and frames played, and run_until turns the time since then, or the host link's limit, into a
 * frame target. advance_to pulls frames in chunks through produce, hands them to every sink and
 * calls block_end at each block boundary. Control calls catch up first, so earlier frames play
 * under the old settings.
 */
#include "platform/sound/sound_card.h"

#include <algorithm>

#include "platform/sound/host_audio_link.h"

namespace kelvo::platform {

namespace {
using u128 = unsigned __int128;
// How often a card slaved to the host looks at the host's progress.
constexpr Picos kHostPollInterval = kPicosPerMilli;
}  // namespace

SoundCard::SoundCard(Machine& machine, DmaController& dma, const SoundOptions& options)
    : m_(machine), dma_(dma), options_(options), scratch_(4096) {
  m_.add_timed_device(this);
}

void SoundCard::add_sink(OutputSink* sink) { sinks_.push_back(sink); }

void SoundCard::remove_sink(OutputSink* sink) { std::erase(sinks_, sink); }

// Catching up before the swap plays the frames due so far on the old clock, and the new epoch
// starts timing from now.
void SoundCard::follow_host(HostAudioLink* link) {
  catch_up();
  if (host_) remove_sink(host_);
  host_ = link;
  if (host_) add_sink(host_);
  restart_epoch();
}

void SoundCard::restart_epoch() {
  epoch_time_ = m_.now();
  epoch_frames_ = frames_played_;
  last_run_ = epoch_time_;
  update_next_event();
}

void SoundCard::dac_start(const CardFormat& format, int dma_channel, std::uint32_t block_bytes, bool auto_init) {
  catch_up();
  format_ = format;
  dma_channel_ = dma_channel;
  // The block is whole frames and at least one: a 1001-byte block of 4-byte frames becomes 1000
  // bytes, and a 2-byte block becomes 4.
  block_bytes_ = std::max(block_bytes, format.frame_bytes());
  block_bytes_ -= block_bytes_ % format.frame_bytes();
  bytes_in_block_ = 0;
  auto_init_ = auto_init;
  running_ = format.rate_hz > 0;
  paused_ = false;
  restart_epoch();
}

void SoundCard::dac_stop() {
  catch_up();
  running_ = false;
  update_next_event();
}

void SoundCard::dac_pause(bool paused) {
  catch_up();
  if (paused_ == paused) return;
  // Each real change restarts the epoch, so time spent paused is not counted as frames due.
  paused_ = paused;
  restart_epoch();
}

std::size_t SoundCard::produce(std::span<std::uint8_t> out) { return dma_.pull(dma_channel_, out); }

Picos SoundCard::next_event() const { return next_event_; }

void SoundCard::update_next_event() {
  m_.reschedule();
  if (!running_ || paused_) {
    next_event_ = kNever;
  } else if (host_) {
    next_event_ = last_run_ + kHostPollInterval;
  } else {
    // The end of the current block: the next interrupt.
    const std::uint32_t fb = format_.frame_bytes();
    const std::uint64_t frames_to_block = (block_bytes_ - bytes_in_block_ + fb - 1) / fb;
    const u128 frames = u128(frames_played_ + frames_to_block - epoch_frames_);
    // Rounded up, in 128 bits: at 22050 Hz, 2048 frames give 92879818594.1 ps, so the event lands
    // at ...595 and never before the last frame is due.
    const u128 picos = (frames * kPicosPerSecond + format_.rate_hz - 1) / format_.rate_hz;
    next_event_ = epoch_time_ + Picos(picos);
  }
}

void SoundCard::run_until(Picos now) {
  // A run_until nested inside advance_to, for example through block_end or dac_start, returns at
  // once.
  if (in_catch_up_) return;
  if (now < last_run_) now = last_run_;
  last_run_ = now;
  if (!running_ || paused_) return update_next_event();
  std::uint64_t target;
  if (host_) {
    target = std::max(frames_played_, host_->play_limit_frames(format_.rate_hz));
  } else {
    // Rounded down: 10 ms at 44100 Hz gives 441 frames.
    target = epoch_frames_ + std::uint64_t(u128(now - epoch_time_) * format_.rate_hz / kPicosPerSecond);
  }
  in_catch_up_ = true;
  advance_to(target);
  in_catch_up_ = false;
  update_next_event();
}

void SoundCard::advance_to(std::uint64_t target_frames) {
  const std::uint32_t fb = format_.frame_bytes();
  const std::size_t scratch_frames = scratch_.size() / fb;
  while (running_ && frames_played_ < target_frames) {
    const std::uint64_t block_frames_left = (block_bytes_ - bytes_in_block_) / fb;
    const std::size_t n = std::size_t(std::min<std::uint64_t>({target_frames - frames_played_, block_frames_left,
                                                                scratch_frames}));
    const std::span<std::uint8_t> out(scratch_.data(), n * fb);
    const std::size_t got = produce(out);
    // Without DMA requests answered the DAC holds silence.
    if (got < out.size() || !speaker_on_) {
      std::fill(out.begin() + std::ptrdiff_t(speaker_on_ ? got : 0), out.end(), format_.silence_byte());
    }
    for (OutputSink* s : sinks_) s->played(format_, out);
    frames_played_ += n;
    bytes_in_block_ += std::uint32_t(out.size());
    if (bytes_in_block_ >= block_bytes_) {
      bytes_in_block_ = 0;
      // A single-cycle transfer stops before block_end, which may start the next one.
      if (!auto_init_) running_ = false;
      block_end();
    }
  }
}

}  // namespace kelvo::platform
