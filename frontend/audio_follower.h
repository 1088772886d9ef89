// The window's audio device kept at the card's own format. The card plays
// into a HostAudioLink, slaved to the device's consumption; whenever the
// bytes next in the link are of a format the device was not opened for (the
// program started the card, or started it again at another rate), the
// device is closed and opened again at that format, on the program's
// thread. So the host's sound server, not this process, converts the card's
// rate to the hardware's, and most of the time nothing converts at all.
//
// Nothing is lost on the way: the device takes only the bytes of the format
// it was opened for, and the card, held at the link's lead meanwhile, waits
// for the new one. Nor does anything wait for ever: when no device opens
// again, the card goes back to the machine clock and the run goes on silent.
#pragma once

#include <cstdint>
#include <ostream>

#include "platform/sound/card_output.h"
#include "platform/sound/host_audio_link.h"
#include "platform/sound/sound_hardware.h"

namespace kelvo::frontend {

// The device's buffer, in frames, for a card playing at rate_hz: the power
// of two nearest (by ratio) to the 1024 frames SDL gives 48 kHz, some 21 ms,
// so a callback never asks for more than the link's lead holds and does
// not come much more often than at 48 kHz.
std::uint16_t device_buffer_frames(std::uint32_t rate_hz);

// The host's audio output as the follower drives it: SDL's device in the
// window (sdl_audio.cpp), a stand-in in the tests.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Opens the host's default output to play the link's bytes of generation
  // `generation`, which are in `format` (rate 0: the card has not played
  // yet, nothing to play). From its own thread it then takes those bytes
  // and no others. false when no output opens.
  virtual bool open(const platform::CardFormat& format, std::uint32_t generation) = 0;
  virtual void close() = 0;
  // Whether the open output still plays: false once the host took it away.
  virtual bool playing() const = 0;
};

class AudioFollower {
 public:
  AudioFollower(platform::SoundHardware& sound, platform::HostAudioLink& link, AudioOutput& output,
                std::ostream& err)
      : sound_(sound), link_(link), output_(output), err_(err) {}
  // Closes the output and gives the card its own clock back.
  ~AudioFollower();
  AudioFollower(const AudioFollower&) = delete;
  AudioFollower& operator=(const AudioFollower&) = delete;

  // Opens the output and slaves the card to it. false when no output opens;
  // the card then keeps the machine clock.
  bool start();
  // Program thread, once a retrace: the output opened again when the link's
  // next bytes are of another format or the output went away; when none
  // opens, one line on `err` and the card back on the machine clock.
  void on_retrace();
  bool following() const { return following_; }

 private:
  bool open(const platform::HostAudioLink::NextFormat& next);
  void release();

  platform::SoundHardware& sound_;
  platform::HostAudioLink& link_;
  AudioOutput& output_;
  std::ostream& err_;
  std::uint32_t open_generation_ = 0;
  bool following_ = false;
};

}  // namespace kelvo::frontend
