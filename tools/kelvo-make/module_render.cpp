// kelvo-make render and play: a song on an emulated sound card, through the
// reader's own kit (detection, output driver, mixer, player), into a WAV file
// or out of the speakers.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "music/module_renderer.h"
#include "platform/sound/sound_options.h"
#include "platform/sound/wav_writer.h"
#include "tools/kelvo-make/commands.h"
#include "tools/kelvo-make/song_files.h"
#include "tools/modimage/module_image_reader.h"
#include "tools/modimage/pcm_levels.h"
#include "tools/toolkit/files.h"
#include "tools/toolkit/stop_signals.h"

#ifdef KELVO_MAKE_SDL
#include <SDL.h>
#include <csignal>
#endif

namespace kelvo::make {
namespace {

// The cap on --seconds (one hour), and also the length play uses when --seconds is not given.
constexpr double kMaxSeconds = 3600;

// Settings shared by render and play. output stays empty for play, which has no --output option;
// an unset seconds means a default is chosen later.
struct RenderOptions {
  std::string song, output;
  platform::CardKind card = platform::CardKind::Sb16;
  std::uint16_t rate_hz = 44100;
  std::optional<double> seconds;
};

constexpr toolkit::OptionSpec kOutputOption{.name = "--output",
                                            .takes = toolkit::Takes::Value,
                                            .help = "the WAV file to write",
                                            .value_name = "OUT.wav",
                                            .alias = 'o',
                                            .required = true};
constexpr toolkit::OptionSpec kSoundOption{.name = "--sound",
                                           .takes = toolkit::Takes::Value,
                                           .help = "sb, sbpro, sb16 (default), pas, pasplus, pas16, gus (the GUS\n"
                                                   "kit's own player, at the card's 44100 Hz)",
                                           .value_name = "CARD"};
constexpr toolkit::OptionSpec kRenderSecondsOption{.name = "--seconds",
                                                   .takes = toolkit::Takes::Value,
                                                   .help = "how long (default: until the song starts repeating)",
                                                   .value_name = "N"};
constexpr toolkit::OptionSpec kPlaySecondsOption{.name = "--seconds",
                                                 .takes = toolkit::Takes::Value,
                                                 .help = "how long (default: until stopped)",
                                                 .value_name = "N"};
constexpr toolkit::OptionSpec kRateOption{.name = "--rate",
                                          .takes = toolkit::Takes::Value,
                                          .help = "the mixing rate asked of the card (default 44100; each\n"
                                                  "card keeps to its range: the SB and SB Pro stop at 22050 Hz)",
                                          .value_name = "HZ"};
// play leaves out --output, which is why render_options reads it with value_or("").
constexpr toolkit::OptionSpec kRenderOptions[] = {kOutputOption, kSoundOption, kRenderSecondsOption, kRateOption};
constexpr toolkit::OptionSpec kPlayOptions[] = {kSoundOption, kPlaySecondsOption, kRateOption};

// Reads the options shared by render and play; prints what is wrong and
// returns nullopt on a mistake.
std::optional<RenderOptions> render_options(const toolkit::CommandSpec& spec, const toolkit::ParsedArgs& args) {
  RenderOptions o;
  // Both command specs set min_operands to 1, so operand 0 is present here.
  o.song = args.operands[0];
  o.output = args.value("--output").value_or("");
  if (const auto text = args.value("--sound")) {
    std::string error;
    const auto sound = platform::parse_sound_option(*text, &error);
    if (!sound) {
      toolkit::usage_mistake(spec, error, std::cerr);
      return std::nullopt;
    }
    // The parser can accept a "none" choice, but neither command can work without a card.
    if (sound->card == platform::CardKind::None) {
      toolkit::usage_mistake(spec, "--sound none has nothing to play on", std::cerr);
      return std::nullopt;
    }
    o.card = sound->card;
  }
  if (const auto text = args.value("--seconds")) {
    try {
      o.seconds = std::stod(*text);
    } catch (const std::exception&) {
      // std::stod throws on text that has no leading number. The -1 then fails the range test
      // below, so both cases get the same message.
      o.seconds = -1;
    }
    // Written as a negated conjunction so that a NaN, for which both comparisons are false, is
    // refused as well.
    if (!(*o.seconds > 0 && *o.seconds <= kMaxSeconds)) {
      toolkit::usage_mistake(spec, "--seconds takes a number above 0 and at most " + std::to_string(int(kMaxSeconds)),
                             std::cerr);
      return std::nullopt;
    }
  }
  if (const auto text = args.value("--rate")) {
    // std::atoi gives 0 for non-numeric text, which is below 4000 and so refused. Anything that
    // passes fits the uint16_t.
    const int rate = std::atoi(text->c_str());
    if (rate < 4000 || rate > 48000) {
      toolkit::usage_mistake(spec, "--rate takes 4000 to 48000 (the card keeps to its own range)", std::cerr);
      return std::nullopt;
    }
    o.rate_hz = static_cast<std::uint16_t>(rate);
  }
  return o;
}

// How long to play when not told: up to where the song starts repeating.
double default_seconds(const std::vector<std::uint8_t>& image) {
  try {
    const double s = modimage::time_song(image).seconds_to_loop;
    // Rounds up to whole seconds and keeps the result within 1 to 3600. For example, a loop point
    // at 92.3 s renders 93 s, and one at 0.2 s renders 1 s.
    return std::clamp(std::ceil(s), 1.0, kMaxSeconds);
  } catch (const std::exception&) {
    // A song the timer cannot measure still renders, for a fixed 60 s.
    return 60;
  }
}

modimage::PcmFormat pcm_format(const platform::CardFormat& f) {
  return {f.rate_hz, f.channels, f.bits};
}

void draw_progress(double done_s, double total_s, const ModuleRenderer& player) {
  constexpr int kWidth = 40;
  // The fraction is capped at 1 so the bar never passes 40 characters. For example, 30 s of 120 s
  // fills 10 '#' and leaves 30 '.'.
  const int filled = static_cast<int>(kWidth * std::min(1.0, done_s / total_s));
  std::fprintf(stderr, "\r[%s%s] %5.1f / %.1f s  position %3u row %2u ", std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(kWidth - filled), '.').c_str(), done_s, total_s, player.position(), player.row());
  std::fflush(stderr);
}

void print_levels(const std::vector<std::uint8_t>& pcm, const platform::CardFormat& format) {
  const auto r = modimage::measure_levels(pcm, pcm_format(format));
  // Converts a linear level to decibels, with zero mapped to -99 instead of minus infinity. For
  // example, a peak of 0.5 prints as -6.0 dBFS.
  auto db = [](double v) { return v > 0 ? 20 * std::log10(v) : -99.0; };
  std::fprintf(stderr, "levels: peak %.1f dBFS, rms %.1f dBFS, clipped %.3f%%, quiet %.1f%% (longest %.2f s)\n",
               db(r.peak), db(r.rms), 100 * r.clipped_share, 100 * r.quiet_share, r.longest_quiet_s);
}

}  // namespace

const toolkit::CommandSpec& render_command() {
  static const toolkit::CommandSpec spec{
      .program = "kelvo-make render",
      .operands = "SONG",
      .min_operands = 1,
      .max_operands = 1,
      .options = kRenderOptions,
      .about = "Plays SONG (a module image, or a ProTracker .mod through the converter) on an\n"
               "emulated sound card with the reader's player and writes what the card played\n"
               "to a WAV file, in the card's own format.\n"};
  return spec;
}

const toolkit::CommandSpec& play_command() {
  static const toolkit::CommandSpec spec{
      .program = "kelvo-make play",
      .operands = "SONG",
      .min_operands = 1,
      .max_operands = 1,
      .options = kPlayOptions,
      .about = "Plays SONG through the speakers as the emulated card plays it, showing the\n"
               "position, row and level. Ctrl+C or SIGTERM stops it at once (exit status\n"
               "130 or 143).\n"};
  return spec;
}

int cmd_render(const Args& args) {
  const toolkit::CommandLine line = toolkit::read_command_line(render_command(), args, std::cout, std::cerr);
  if (line.exit_status) return *line.exit_status;
  // render_options has already printed what is wrong; status 2 marks a usage mistake.
  const auto o = render_options(render_command(), line.args);
  if (!o) return 2;
  try {
    toolkit::output_target(o->output);
    toolkit::refuse_same_file(o->output, o->song);
    const std::vector<std::uint8_t> image = load_song(o->song, std::cerr);
    ModuleRenderer renderer(image, o->card, o->rate_hz);
    if (!renderer.ok())
      throw toolkit::ToolError(toolkit::SourcePos{o->song},
                               "the player refused it on " + std::string(platform::card_kind_name(o->card)));
    const double seconds = o->seconds.value_or(default_seconds(image));
    const auto format = renderer.format();
    // The progress line is drawn only when stderr is a terminal, so a redirected log is not filled
    // with carriage-return redraws.
    const bool progress = isatty(STDERR_FILENO);
    std::vector<std::uint8_t> all;
    // Ctrl+C keeps what was rendered: the file is finished and put in place.
    toolkit::StopSignals stop;
    toolkit::write_file_with(o->output, [&](const std::filesystem::path& temporary) {
      platform::WavWriter wav(temporary.string());
      if (!wav.ok()) throw toolkit::ToolError(toolkit::SourcePos{o->output}, "cannot write: " + wav.failure());
      // For example, 93 s at 44100 Hz is 4,101,300 frames.
      const auto total_frames = static_cast<std::uint64_t>(seconds * format.rate_hz);
      // A quarter second per chunk, such as 11025 frames at 44100 Hz. The max keeps the chunk at
      // least 1 frame.
      const std::uint32_t chunk = std::max<std::uint32_t>(1, format.rate_hz / 4);
      for (std::uint64_t done = 0; done < total_frames && !stop.requested();) {
        // The last chunk is cut to what remains, so the file holds exactly total_frames unless the
        // renderer stops sooner.
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, total_frames - done));
        const auto pcm = renderer.render(n);
        // An empty result means the renderer has nothing more, so the file ends early.
        if (pcm.empty()) break;
        wav.played(format, pcm);
        // Every byte is also kept in memory, for the length summary and the level measurement
        // after the file is closed.
        all.insert(all.end(), pcm.begin(), pcm.end());
        // Counts the frames actually returned, not the n that was asked for.
        done += pcm.size() / format.frame_bytes();
        if (progress) draw_progress(static_cast<double>(done) / format.rate_hz, seconds, renderer);
      }
      wav.finish();
      if (progress) std::fputc('\n', stderr);
      // Every write and the close were checked; the first failure is kept.
      if (!wav.ok()) throw toolkit::ToolError(toolkit::SourcePos{o->output}, "cannot write: " + wav.failure());
    });
    // For example, 16-bit stereo has 4-byte frames, so 17,640,000 bytes at 44100 Hz is 100.0 s.
    const double rendered_seconds = static_cast<double>(all.size()) / format.frame_bytes() / format.rate_hz;
    std::fprintf(stderr, "%s: %.1f s on %s, %u Hz, %s, %d-bit\n", o->output.c_str(), rendered_seconds,
                 std::string(platform::card_kind_name(o->card)).c_str(), format.rate_hz,
                 format.channels == 2 ? "stereo" : "mono", format.bits);
    print_levels(all, format);
    if (stop.requested()) {
      std::fprintf(stderr, "%s: stopped by a signal; it holds the %.1f s rendered before\n", o->output.c_str(),
                   rendered_seconds);
      // The file is kept and in place, but the status is 1 because the rendering is shorter than
      // asked.
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}

#ifdef KELVO_MAKE_SDL
namespace {
// Set by Ctrl+C or SIGTERM; the one thing a signal handler may touch. SDL's
// own handlers are turned off, since they only queue an SDL_QUIT event that
// this loop, which has no window, never looks at.
volatile std::sig_atomic_t g_stop_signal = 0;
// Only stores the signal number; the play loop polls it.
extern "C" void on_play_stop_signal(int signal_number) { g_stop_signal = signal_number; }

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_play_stop_signal;
  // With the mask emptied, no other signal is blocked while the handler runs.
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
}  // namespace
#endif

int cmd_play(const Args& args) {
  const toolkit::CommandLine line = toolkit::read_command_line(play_command(), args, std::cout, std::cerr);
  if (line.exit_status) return *line.exit_status;
  const auto o = render_options(play_command(), line.args);
  if (!o) return 2;
#ifndef KELVO_MAKE_SDL
  // Reached only after the options are checked, so a usage mistake still gets status 2 in this
  // build.
  std::cerr << "kelvo-make play: needs SDL2, which this build was made without; use render\n";
  return 1;
#else
  std::vector<std::uint8_t> image;
  // Loading failures are reported here, before SDL is initialised, so there is nothing to shut
  // down on this path.
  try {
    image = load_song(o->song, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  ModuleRenderer renderer(image, o->card, o->rate_hz);
  if (!renderer.ok()) {
    std::cerr << o->song << ": the player refused it on " << platform::card_kind_name(o->card) << "\n";
    return 1;
  }
  const auto format = renderer.format();
  // SDL reads this hint during SDL_Init, so it must come first. The handlers installed next then
  // stay in effect.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Cleared so that a signal left over from an earlier run in the same process does not end this
  // one at once.
  g_stop_signal = 0;
  catch_stop_signals();
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::cerr << "kelvo-make play: no audio: " << SDL_GetError() << "\n";
    return 1;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = static_cast<int>(format.rate_hz);
  // A 16-bit card format is given as signed little-endian; any other depth is given as unsigned
  // 8-bit.
  want.format = format.bits == 16 ? AUDIO_S16LSB : AUDIO_U8;
  want.channels = format.channels;
  want.samples = 1024;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts for the device
  if (device == 0) {
    std::cerr << "kelvo-make play: cannot open the audio device: " << SDL_GetError() << "\n";
    SDL_Quit();
    return 1;
  }
  // An opened device starts paused; unpausing lets it consume the queue.
  SDL_PauseAudioDevice(device, 0);
  // Unlike render, play without --seconds does not stop at the loop point; it runs until the
  // one-hour cap, a signal, or the renderer's end.
  const double seconds = o->seconds.value_or(kMaxSeconds);
  std::fprintf(stderr, "%s: playing for %.0f s on %s, %u Hz; Ctrl+C stops\n", o->song.c_str(), seconds,
               std::string(platform::card_kind_name(o->card)).c_str(), format.rate_hz);
  const auto total_frames = static_cast<std::uint64_t>(seconds * format.rate_hz);
  const std::uint32_t chunk = std::max<std::uint32_t>(1, format.rate_hz / 20);  // 50 ms
  // For example, 44100 Hz stereo 16-bit gives 8820 frames × 4 = 35280 bytes.
  const std::uint32_t lead_bytes = format.rate_hz / 5 * format.frame_bytes();   // keep 200 ms queued
  std::uint64_t done = 0;
  while (done < total_frames && !g_stop_signal) {
    // While more than the lead is queued, the loop sleeps 10 ms instead of rendering ahead. This
    // keeps the shown position and level close to what is being heard.
    if (SDL_GetQueuedAudioSize(device) > lead_bytes) {
      SDL_Delay(10);
      continue;
    }
    const auto pcm = renderer.render(chunk);
    if (pcm.empty()) break;
    SDL_QueueAudio(device, pcm.data(), static_cast<Uint32>(pcm.size()));
    done += pcm.size() / format.frame_bytes();
    // The envelope window is one chunk long, and its first value is taken as this chunk's level.
    const auto env = modimage::loudness_envelope(modimage::pcm_to_float(pcm, pcm_format(format)), format.channels, chunk);
    const double level = env.empty() ? 0 : env[0];
    // Maps -48 dB to 0 dB onto 0 to 30 bar characters; the 1e-9 keeps log10 away from zero. For
    // example, level 0.1 is -20 dB, giving (28/48)·30 = 17.5, so 17 characters.
    const int bar = std::clamp(static_cast<int>((20 * std::log10(level + 1e-9) + 48) / 48 * 30), 0, 30);
    std::fprintf(stderr, "\rposition %3u row %2u  %6.1f s  [%-30s]", renderer.position(), renderer.row(),
                 static_cast<double>(done) / format.rate_hz, std::string(static_cast<std::size_t>(bar), '=').c_str());
    std::fflush(stderr);
  }
  if (g_stop_signal) SDL_ClearQueuedAudio(device);  // stop now, not after the queued 200 ms
  while (SDL_GetQueuedAudioSize(device) > 0 && !g_stop_signal) SDL_Delay(10);
  std::fputc('\n', stderr);
  SDL_CloseAudioDevice(device);
  SDL_Quit();
  if (g_stop_signal) {
    std::fprintf(stderr, "kelvo-make play: stopped by %s\n", g_stop_signal == SIGINT ? "Ctrl+C" : "SIGTERM");
    // For example, SIGINT (2) returns 130 and SIGTERM (15) returns 143.
    return 128 + g_stop_signal;  // as a shell reports a command a signal ended
  }
  return 0;
#endif
}

}  // namespace kelvo::make
