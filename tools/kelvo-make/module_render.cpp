// kelvo-make render and play: a song on an emulated sound card, through the
// reader's own kit (detection, output driver, mixer, player), into a WAV file
// or out of the speakers.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "music/module_renderer.h"
#include "platform/sound/sound_options.h"
#include "platform/sound/wav_writer.h"
#include "tools/kelvo-make/commands.h"
#include "tools/kelvo-make/module_files.h"
#include "tools/modimage/module_image_reader.h"
#include "tools/modimage/pcm_levels.h"

#ifdef KELVO_MAKE_SDL
#include <SDL.h>
#endif

namespace kelvo::make {
namespace {

constexpr double kMaxSeconds = 3600;

struct RenderOptions {
  std::string song, output;
  platform::CardKind card = platform::CardKind::Sb16;
  std::uint16_t rate_hz = 44100;
  std::optional<double> seconds;
};

// Parses the options shared by render and play; prints the reason and
// returns nullopt on a mistake.
std::optional<RenderOptions> parse_options(const Args& args, bool wants_output, const char* usage) {
  RenderOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--help" || a == "-h") {
      std::cout << usage;
      return std::nullopt;
    } else if (a == "-o" && has_value && wants_output) {
      o.output = args[++i];
    } else if (a == "--sound" && has_value) {
      std::string error;
      const auto sound = platform::parse_sound_option(args[++i], &error);
      if (!sound) {
        std::cerr << "kelvo-make: --sound: " << error << "\n";
        return std::nullopt;
      }
      if (sound->card == platform::CardKind::None) {
        std::cerr << "kelvo-make: --sound none has nothing to play on\n";
        return std::nullopt;
      }
      o.card = sound->card;
    } else if (a == "--seconds" && has_value) {
      try {
        o.seconds = std::stod(args[++i]);
      } catch (const std::exception&) {
        o.seconds = -1;
      }
      if (!(*o.seconds > 0 && *o.seconds <= kMaxSeconds)) {
        std::cerr << "kelvo-make: --seconds takes a number above 0 and at most " << kMaxSeconds << "\n";
        return std::nullopt;
      }
    } else if (a == "--rate" && has_value) {
      const int rate = std::atoi(args[++i].c_str());
      if (rate < 4000 || rate > 48000) {
        std::cerr << "kelvo-make: --rate takes 4000 to 48000 (the card keeps to its own range)\n";
        return std::nullopt;
      }
      o.rate_hz = static_cast<std::uint16_t>(rate);
    } else if (o.song.empty() && !a.empty() && a[0] != '-') {
      o.song = a;
    } else {
      std::cerr << usage;
      return std::nullopt;
    }
  }
  if (o.song.empty() || (wants_output && o.output.empty())) {
    std::cerr << usage;
    return std::nullopt;
  }
  return o;
}

// How long to play when not told: up to where the song starts repeating.
double default_seconds(const std::vector<std::uint8_t>& image) {
  try {
    const double s = modimage::time_song(image).seconds_to_loop;
    return std::clamp(std::ceil(s), 1.0, kMaxSeconds);
  } catch (const std::exception&) {
    return 60;
  }
}

modimage::PcmFormat pcm_format(const platform::CardFormat& f) {
  return {f.rate_hz, f.channels, f.bits};
}

void draw_progress(double done_s, double total_s, const ModuleRenderer& player) {
  constexpr int kWidth = 40;
  const int filled = static_cast<int>(kWidth * std::min(1.0, done_s / total_s));
  std::fprintf(stderr, "\r[%s%s] %5.1f / %.1f s  position %3u row %2u ", std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(kWidth - filled), '.').c_str(), done_s, total_s, player.position(), player.row());
  std::fflush(stderr);
}

void print_levels(const std::vector<std::uint8_t>& pcm, const platform::CardFormat& format) {
  const auto r = modimage::measure_levels(pcm, pcm_format(format));
  auto db = [](double v) { return v > 0 ? 20 * std::log10(v) : -99.0; };
  std::fprintf(stderr, "levels: peak %.1f dBFS, rms %.1f dBFS, clipped %.3f%%, quiet %.1f%% (longest %.2f s)\n",
               db(r.peak), db(r.rms), 100 * r.clipped_share, 100 * r.quiet_share, r.longest_quiet_s);
}

constexpr const char* kRenderUsage =
    "usage: kelvo-make render SONG -o OUT.wav [--sound CARD] [--seconds N] [--rate HZ]\n"
    "\n"
    "Plays SONG (a module image, or a ProTracker .mod through the converter) on an\n"
    "emulated sound card with the reader's player and writes what the card played\n"
    "to a WAV file, in the card's own format.\n"
    "  --sound CARD   sb, sbpro, sb16 (default), pas, pasplus, pas16, gus (the GUS\n"
    "                 kit's own player, at the card's 44100 Hz)\n"
    "  --seconds N    how long (default: until the song starts repeating)\n"
    "  --rate HZ      the mixing rate asked of the card (default 44100; each card\n"
    "                 keeps to its range: the SB and SB Pro stop at 22050 Hz)\n";

constexpr const char* kPlayUsage =
    "usage: kelvo-make play SONG [--sound CARD] [--seconds N] [--rate HZ]\n"
    "\n"
    "Plays SONG through the speakers as the emulated card plays it, showing the\n"
    "position, row and level. Ctrl+C stops it.\n";

}  // namespace

int cmd_render(const Args& args) {
  const auto o = parse_options(args, true, kRenderUsage);
  if (!o) return args.size() == 1 && (args[0] == "--help" || args[0] == "-h") ? 0 : 2;
  const auto image = load_song(o->song, std::cerr);
  if (!image) return 1;
  ModuleRenderer renderer(*image, o->card, o->rate_hz);
  if (!renderer.ok()) {
    std::cerr << "kelvo-make: the player refused " << o->song << " on " << platform::card_kind_name(o->card) << "\n";
    return 1;
  }
  const double seconds = o->seconds.value_or(default_seconds(*image));
  const auto format = renderer.format();
  platform::WavWriter wav(o->output);
  if (!wav.ok()) {
    std::cerr << "kelvo-make: cannot write " << o->output << "\n";
    return 1;
  }
  const bool progress = isatty(STDERR_FILENO);
  const auto total_frames = static_cast<std::uint64_t>(seconds * format.rate_hz);
  const std::uint32_t chunk = std::max<std::uint32_t>(1, format.rate_hz / 4);
  std::vector<std::uint8_t> all;
  for (std::uint64_t done = 0; done < total_frames;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, total_frames - done));
    const auto pcm = renderer.render(n);
    if (pcm.empty()) break;
    wav.played(format, pcm);
    all.insert(all.end(), pcm.begin(), pcm.end());
    done += pcm.size() / format.frame_bytes();
    if (progress) draw_progress(static_cast<double>(done) / format.rate_hz, seconds, renderer);
  }
  wav.finish();
  if (progress) std::fputc('\n', stderr);
  std::fprintf(stderr, "%s: %.1f s on %s, %u Hz, %s, %d-bit\n", o->output.c_str(), seconds,
               std::string(platform::card_kind_name(o->card)).c_str(), format.rate_hz, format.channels == 2 ? "stereo" : "mono",
               format.bits);
  print_levels(all, format);
  return 0;
}

int cmd_play(const Args& args) {
  const auto o = parse_options(args, false, kPlayUsage);
  if (!o) return args.size() == 1 && (args[0] == "--help" || args[0] == "-h") ? 0 : 2;
#ifndef KELVO_MAKE_SDL
  std::cerr << "kelvo-make: play needs SDL2, which this build was made without; use render\n";
  return 1;
#else
  const auto image = load_song(o->song, std::cerr);
  if (!image) return 1;
  ModuleRenderer renderer(*image, o->card, o->rate_hz);
  if (!renderer.ok()) {
    std::cerr << "kelvo-make: the player refused " << o->song << "\n";
    return 1;
  }
  const auto format = renderer.format();
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::cerr << "kelvo-make: no audio: " << SDL_GetError() << "\n";
    return 1;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = static_cast<int>(format.rate_hz);
  want.format = format.bits == 16 ? AUDIO_S16LSB : AUDIO_U8;
  want.channels = format.channels;
  want.samples = 1024;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts for the device
  if (device == 0) {
    std::cerr << "kelvo-make: cannot open the audio device: " << SDL_GetError() << "\n";
    SDL_Quit();
    return 1;
  }
  SDL_PauseAudioDevice(device, 0);
  const double seconds = o->seconds.value_or(kMaxSeconds);
  const auto total_frames = static_cast<std::uint64_t>(seconds * format.rate_hz);
  const std::uint32_t chunk = std::max<std::uint32_t>(1, format.rate_hz / 20);  // 50 ms
  const std::uint32_t lead_bytes = format.rate_hz / 5 * format.frame_bytes();   // keep 200 ms queued
  std::uint64_t done = 0;
  while (done < total_frames) {
    if (SDL_GetQueuedAudioSize(device) > lead_bytes) {
      SDL_Delay(10);
      continue;
    }
    const auto pcm = renderer.render(chunk);
    if (pcm.empty()) break;
    SDL_QueueAudio(device, pcm.data(), static_cast<Uint32>(pcm.size()));
    done += pcm.size() / format.frame_bytes();
    const auto env = modimage::loudness_envelope(modimage::pcm_to_float(pcm, pcm_format(format)), format.channels, chunk);
    const double level = env.empty() ? 0 : env[0];
    const int bar = std::clamp(static_cast<int>((20 * std::log10(level + 1e-9) + 48) / 48 * 30), 0, 30);
    std::fprintf(stderr, "\rposition %3u row %2u  %6.1f s  [%-30s]", renderer.position(), renderer.row(),
                 static_cast<double>(done) / format.rate_hz, std::string(static_cast<std::size_t>(bar), '=').c_str());
    std::fflush(stderr);
  }
  while (SDL_GetQueuedAudioSize(device) > 0) SDL_Delay(10);
  std::fputc('\n', stderr);
  SDL_CloseAudioDevice(device);
  SDL_Quit();
  return 0;
#endif
}

}  // namespace kelvo::make
