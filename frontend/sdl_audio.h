// Host audio for the window front end: the emulated card's output through
// SDL2, the device opened at the card's own rate and format wherever it
// takes them (audio_follower.h), so that nothing is resampled in this
// process; where it does not, SDL resamples as before.
//
// The card is slaved to the device: it plays as far as the device has
// consumed plus a short lead (HostAudioLink), so its clock cannot drift from
// the host's, latency stays at the lead, and the ring between the threads
// neither overflows nor runs dry while the program keeps up. The audio
// thread only takes bytes from the ring; everything else stays on the
// program's thread.
#pragma once

#include <memory>
#include <ostream>

#include "platform/pc.h"

namespace kelvo::frontend {

class HostAudio;

// Opens the default audio device and slaves the card to it. nullptr when
// the machine has no card or the host has no audio (the card then keeps the
// machine clock); in the second case one line on `err` says the run is
// silent, and the audio libraries' own probing messages are kept quiet.
// Destroying the result closes the device and gives the card its own clock
// back; it must go before the PC.
[[nodiscard]] std::unique_ptr<HostAudio> start_host_audio(platform::PC& pc, std::ostream& err);

// The open device; its insides stay in sdl_audio.cpp.
class HostAudio {
 public:
  virtual ~HostAudio() = default;
  // Program thread, once a retrace: the device follows the card's format.
  virtual void on_retrace() = 0;
};

}  // namespace kelvo::frontend
