// The card's side of the page's audio: the card is slaved to a HostAudioLink
// as in the native window, and the link is emptied by whoever plays it.
//
// Browsers start audio only after a key press or a click. Until then the
// link is emptied as machine time passes, so the card keeps the pace of its
// own clock; once the page's audio worklet runs, the link gives out exactly
// as many frames as the worklet reports it has played, so the card's clock
// follows the device's, as the native window's follows SDL's.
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

  // The device is running: everything the card has played ahead is the
  // device's first fill. Returns it as stereo floats (see card_samples.h).
  std::span<const float> start_device();
  bool device_running() const { return device_; }

  // The device has played `frames` more of the card's frames. Returns as
  // many (fewer when the card has not got that far; the rest follow at the
  // next call) as stereo floats.
  std::span<const float> device_played(std::uint64_t frames);

  // The card's format of the frames handed out last.
  platform::CardFormat format() const { return link_.format(); }
  // Frames the device reported played, since it started.
  std::uint64_t frames_played() const { return device_frames_; }

 private:
  std::span<const float> take(std::uint64_t frames);

  platform::HostAudioLink link_;
  bool device_ = false;
  platform::Picos last_now_ = 0;
  bool have_last_ = false;
  std::uint64_t remainder_ = 0;   // picos x rate_hz not yet a whole frame
  std::uint32_t last_rate_hz_ = 0;
  std::uint64_t owed_frames_ = 0;  // reported played, not yet handed out
  std::uint64_t device_frames_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::vector<float> floats_;
};

}  // namespace kelvo::frontend::web
