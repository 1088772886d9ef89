#include "frontend/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "frontend/audio_follower.h"
#include "frontend/quiet_stderr.h"
#include "platform/sound/host_audio_link.h"

namespace kelvo::frontend {

namespace {

// SDL's audio subsystem for as long as the device may be opened.
struct SdlAudioSubsystem {
  bool started = false;
  ~SdlAudioSubsystem() {
    if (started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
};

// SDL's default device, opened for one format of the link's bytes at a time.
class SdlOutput : public AudioOutput {
 public:
  explicit SdlOutput(platform::HostAudioLink& link) : link_(link) {}
  ~SdlOutput() override { close(); }
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  bool open(const platform::CardFormat& card, std::uint32_t generation) override {
    close();
    const SDL_AudioFormat card_format = card.bits == 16 ? AUDIO_S16LSB : AUDIO_U8;
    if (card.rate_hz != 0)
      device_ = open_device(int(card.rate_hz), card_format, card.channels, device_buffer_frames(card.rate_hz));
    // Nothing to play yet, or a device that will not open at the card's
    // format: the usual one, and SDL's conversion to it.
    if (device_ == 0) device_ = open_device(48000, AUDIO_S16SYS, 2, 1024);
    if (device_ == 0) return false;
    generation_ = generation;
    direct_ = card.rate_hz != 0 && have_.freq == int(card.rate_hz) && have_.format == card_format &&
              have_.channels == card.channels;
    if (!direct_ && card.rate_hz != 0) {
      stream_ = SDL_NewAudioStream(card_format, card.channels, int(card.rate_hz), have_.format, have_.channels,
                                   have_.freq);
      if (!stream_) {
        close();
        return false;
      }
    }
    // The callback reads what was set above only once the device runs.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void close() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for the callback to return
    device_ = 0;
    if (stream_) SDL_FreeAudioStream(stream_);
    stream_ = nullptr;
    direct_ = false;
  }

  bool playing() const override { return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING; }

 private:
  SDL_AudioDeviceID open_device(int rate_hz, SDL_AudioFormat format, int channels, int frames) {
    SDL_AudioSpec want{};
    want.freq = rate_hz;
    want.format = format;
    want.channels = Uint8(channels);
    want.samples = Uint16(frames);
    want.callback = &SdlOutput::callback;
    want.userdata = this;
    // ALSA and its plug-ins print to fd 2 while SDL probes for a device.
    QuietStderr quiet;
    // Rate, format and channels as the device has them (a sound server
    // takes any); the buffer's length stays ours, SDL rebuffers if it must,
    // so the device never asks for more than the link's lead holds.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have_,
                               SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_FORMAT_CHANGE |
                                   SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  }

  static void callback(void* self, Uint8* out, int len) { static_cast<SdlOutput*>(self)->fill(out, len); }

  // Audio thread: the ring's bytes of the device's generation, as they are
  // or through SDL's conversion.
  void fill(Uint8* out, int len) {
    int got = 0;
    if (direct_) {
      got = int(link_.take(std::span(out, std::size_t(len)), generation_));
    } else if (stream_) {
      std::array<std::uint8_t, 1024> chunk;
      while (SDL_AudioStreamAvailable(stream_) < len) {
        const std::size_t n = link_.take(chunk, generation_);
        if (n == 0) break;
        SDL_AudioStreamPut(stream_, chunk.data(), int(n));
      }
      got = std::max(0, SDL_AudioStreamGet(stream_, out, len));
    }
    // An underrun plays silence; the card waits for the device meanwhile.
    std::fill(out + got, out + len, Uint8(have_.silence));
  }

  platform::HostAudioLink& link_;
  SDL_AudioSpec have_{};
  SDL_AudioDeviceID device_ = 0;
  // Set while the device is closed or paused, read by the callback.
  SDL_AudioStream* stream_ = nullptr;
  std::uint32_t generation_ = 0;
  bool direct_ = false;
};

class SdlHostAudio : public HostAudio {
 public:
  SdlHostAudio(platform::PC& pc, std::ostream& err) : output_(link_), follower_(pc.sound, link_, output_, err) {}

  bool start() {
    {
      QuietStderr quiet;
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    }
    subsystem_.started = true;
    return follower_.start();
  }

  void on_retrace() override { follower_.on_retrace(); }

 private:
  // In the order they go: the follower closes the device before the link it
  // reads goes, and the subsystem goes last.
  SdlAudioSubsystem subsystem_;
  platform::HostAudioLink link_;
  SdlOutput output_;
  AudioFollower follower_;
};

}  // namespace

std::unique_ptr<HostAudio> start_host_audio(platform::PC& pc, std::ostream& err) {
  if (!pc.sound.card()) return nullptr;
  auto audio = std::make_unique<SdlHostAudio>(pc, err);
  if (!audio->start()) {
    const char* why = SDL_GetError();
    err << "kelvo: no audio output" << (why && *why ? std::string(" (") + why + ")" : std::string())
        << "; the reader runs silent\n";
    return nullptr;
  }
  return audio;
}

}  // namespace kelvo::frontend
