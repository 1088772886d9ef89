#include "frontend/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <string>

#include "frontend/quiet_stderr.h"
#include "platform/sound/host_audio_link.h"

namespace kelvo::frontend {

namespace {

class SdlHostAudio : public HostAudio {
 public:
  explicit SdlHostAudio(platform::PC& pc) : pc_(pc) {}

  bool open() {
    // ALSA and its plug-ins print to fd 2 while SDL probes for a device.
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlHostAudio::callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) return false;
    // From here the card plays only what the device consumes.
    pc_.sound.follow_host(&link_);
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  ~SdlHostAudio() override {
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);  // waits for the callback to return
      pc_.sound.follow_host(nullptr);
    }
    if (stream_) SDL_FreeAudioStream(stream_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  static void callback(void* self, Uint8* out, int len) { static_cast<SdlHostAudio*>(self)->fill(out, len); }

  // Audio thread: the ring's bytes through the resampler into the device.
  void fill(Uint8* out, int len) {
    const std::uint32_t generation = link_.format_generation();
    if (generation != stream_generation_) {
      if (stream_) SDL_FreeAudioStream(stream_);
      stream_ = nullptr;
      stream_generation_ = generation;
      const platform::CardFormat f = link_.format();
      if (f.rate_hz != 0)
        stream_ = SDL_NewAudioStream(f.bits == 16 ? AUDIO_S16LSB : AUDIO_U8, Uint8(f.channels), int(f.rate_hz),
                                     have_.format, have_.channels, have_.freq);
    }
    int got = 0;
    if (stream_) {
      std::array<std::uint8_t, 1024> chunk;
      while (SDL_AudioStreamAvailable(stream_) < len) {
        const std::size_t n = link_.take(chunk);
        if (n == 0) break;
        SDL_AudioStreamPut(stream_, chunk.data(), int(n));
      }
      got = std::max(0, SDL_AudioStreamGet(stream_, out, len));
    }
    // An underrun plays silence; the card waits for the device meanwhile.
    std::fill(out + got, out + len, Uint8(have_.silence));
  }

  platform::PC& pc_;
  platform::HostAudioLink link_;
  SDL_AudioSpec have_{};
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioStream* stream_ = nullptr;  // audio thread only
  std::uint32_t stream_generation_ = 0;
  bool subsystem_ = false;
};

}  // namespace

std::unique_ptr<HostAudio> start_host_audio(platform::PC& pc, std::ostream& err) {
  if (!pc.sound.card()) return nullptr;
  auto audio = std::make_unique<SdlHostAudio>(pc);
  if (!audio->open()) {
    const char* why = SDL_GetError();
    err << "kelvo: no audio output" << (why && *why ? std::string(" (") + why + ")" : std::string())
        << "; the reader runs silent\n";
    return nullptr;
  }
  return audio;
}

}  // namespace kelvo::frontend
