// The card's side of the page's audio: the card is slaved to a HostAudioLink
// as in the native window, and the link is emptied by whoever plays it.
//
// Browsers start audio only after a key press or a click. Until then the
// link is emptied as machine time passes, so the card keeps the pace of its
// own clock; once the page's audio worklet runs, the link gives out exactly
// what keeps the worklet's queue at a fixed length, so the card moves exactly
// as far as the worklet reports it has played: the card's clock follows the
// device's, as the native window's follows SDL's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/sound/host_audio_link.h"
#include "platform/types.h"

namespace kelvo::frontend::web {

class BrowserAudio {
 public:
  // lead_ms: how far the card may play ahead of the device. The page's
  // timers are coarser than an audio thread's, so the lead is longer than
  // the native window's.
  explicit BrowserAudio(std::uint32_t lead_ms = 80);

  platform::HostAudioLink& link() { return link_; }

  // No device yet: the frames machine time has played since the last call
  // leave the link unheard. `now` is machine time.
  void consume_by_machine_time(platform::Picos now);

  // The device is running: from now on the device's queue is kept
  // `queue_ms` of the card's frames full, and the card moves only as the
  // device plays.
  void start_device(std::uint32_t queue_ms);
  bool device_running() const { return device_; }

  // The device has played `frames` more of the card's frames.
  void device_played(std::uint64_t frames) { device_frames_ += frames; }

  // The card's frames that fill the device's queue up again (fewer when the
  // card has not got that far; the rest follow at a later call), as stereo
  // floats (see card_samples.h).
  std::span<const float> top_up();

  // The card's format of the frames handed out last.
  platform::CardFormat format() const { return link_.format(); }
  // Frames the device reported played, since it started.
  std::uint64_t frames_played() const { return device_frames_; }

 private:
  // Takes up to `frames` frames from the link into floats_; returns how many.
  std::uint64_t take(std::uint64_t frames);

  platform::HostAudioLink link_;
  bool device_ = false;
  platform::Picos last_now_ = 0;
  bool have_last_ = false;
  std::uint64_t remainder_ = 0;    // picos x rate_hz not yet a whole frame
  std::uint64_t unheard_due_ = 0;  // frames machine time has played, not yet taken
  std::uint32_t last_rate_hz_ = 0;
  std::uint32_t queue_ms_ = 0;
  std::uint64_t handed_frames_ = 0;  // to the device, since it started
  std::uint64_t device_frames_ = 0;  // played by the device, since it started
  std::vector<std::uint8_t> bytes_;
  std::vector<float> floats_;
};

}  // namespace kelvo::frontend::web
