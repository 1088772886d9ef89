// The host's command line: which front end runs, how the emulated PC is
// built, and what the DOS program itself is given.
//
// Host options start with "--" and never reach DOS; so does "-h", the one
// short option (help, as every host program takes it). Every other argument is
// the reader's own: in order and blank-separated it becomes the command tail
// in the program segment prefix, exactly as DOS builds it (" /c" for
// `kelvo /c`). A lone "--" ends the host options; what follows goes to DOS
// even when it starts with "--".
//
// Parsing is pure: no file is read here. The values of --script @FILE and
// --module FILE are host paths that the session reads when it starts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/frame_fit.h"
#include "frontend/monitor_layout.h"
#include "platform/sound/sound_options.h"

namespace kelvo::frontend {

// Exit statuses of the host program, beside the reader's own return code.
// The largest window scale: the widest frame's 720x540 picture at 8x is an
// 8K display (7680x4320); a larger factor only costs time and memory for
// pixels no screen shows.
inline constexpr int kMaxScale = 8;

inline constexpr int kStatusArchiveFailure = 1;  // the reader could not open its archive
inline constexpr int kStatusUsage = 2;           // bad command line, bad key script, unreadable input
inline constexpr int kStatusMachineFault = 3;    // the emulated machine could not go on
inline constexpr int kStatusRunAborted = 4;      // stopped from outside (frame limit, failed dump)
inline constexpr int kStatusNoWindow = 5;        // the window front end could not open its window

inline constexpr std::uint64_t kDefaultMaxFrames = 200000;
// DOS keeps the tail in 127 bytes of the PSP: a length byte's worth of text
// (at most 126 characters) and the closing 0Dh.
inline constexpr std::size_t kMaxCommandTail = 126;

struct Options {
  enum class Action { Run, Help, Version };
  Action action = Action::Run;

  bool headless = false;
  std::string script;                       // --script TEXT
  std::string script_file;                  // --script @FILE (the path without '@')
  std::optional<std::uint64_t> max_frames;  // --max-frames N, frames >= 1
  bool scroll_lock = false;
  std::optional<std::array<int, 3>> clock_hms;  // --clock HH:MM:SS
  bool still_clock = false;                     // --still-clock: the CMOS clock stands at its boot time
  std::string magazine;  // --magazine PATH; empty: "kelvo17.exe" in the current directory
  int scale = 0;         // --scale N, 1..kMaxScale; 0: the window picks
  Fit fit = Fit::Integer;  // --fit integer|sharp
  bool fullscreen = false;
  std::optional<std::uint16_t> archive_key;  // --key HEX
  platform::SoundOptions sound;              // --sound CARD[:PORT,IRQ,DMA]; default: an SB16
  std::string wav;                           // --wav FILE
  std::string record;                        // --record FILE (.mkv, .mp4, .webm, .gif, .webp)
  bool aspect = false;                       // --aspect: pictures saved at their 4:3 size
  std::string module;                        // --module FILE
  // --env NAME=VALUE: DOS environment variables beside COMSPEC, PATH and
  // PROMPT, one per name (a later one replaces an earlier one).
  std::vector<std::string> environment;
  // The host's ULTRASND goes to DOS unless --env sets it.
  void take_host_ultrasnd(const char* value);

  std::vector<std::string> dos_args;  // everything that is not a host option, in order

  // " /c" for the arguments {"/c"}; "" for none.
  std::string command_tail() const;
  // What the DOS prompt shows was typed: "kelvo17 /c".
  std::string command_line() const;
  // The frame limit of a run: the one given, or the default in a headless run.
  std::optional<std::uint64_t> frame_limit() const;
};

// How shot: and Ctrl+F5 shape the pictures they save.
inline PictureShape picture_shape(const Options& o) {
  return o.aspect ? PictureShape::FourThirds : PictureShape::Scanned;
}

struct ParseResult {
  Options options;
  std::string error;  // empty: parsed; otherwise one line naming the fault
  bool ok() const { return error.empty(); }
};

// args excludes the program name.
ParseResult parse_options(std::span<const std::string_view> args);
ParseResult parse_options(int argc, const char* const* argv);

// The texts of --help and --version.
std::string usage_text();
std::string version_text();

}  // namespace kelvo::frontend
