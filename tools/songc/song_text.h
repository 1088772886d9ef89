// The song notation: a readable text that the song compiler turns into a
// module image. A file holds the song's settings, its instruments (each a
// sample design for the synthesiser), its patterns in a tracker's pattern
// view, and the order of positions:
//
//   title "Night Shift"          channels 8      tempo 125      speed 6
//   panning -32 32 -16 16 0 0 -48 48
//   instrument 1 "soft bass"
//     rate 8368  length 4096  loop 2048 4096  peak 0.9
//     (rate: the rate it is made at; c2rate: the rate note 60 plays it at,
//     when that differs: a hi-hat made at 16736 Hz and played an octave up)
//     layer saw freq=65.4 partials=20 lowpass=700
//   end
//   pattern intro
//     copy verse channels 5-8     # cells of another pattern to start from
//     00 | C-5 01 v64 | ... | E-5 02 v40 ARP37 | ...
//   end
//   order intro verse verse
//
// A row line is a row number (00 to 63) and one cell per channel between
// bars. A cell holds, in any order: a note (C-5 is note 60; *** strikes the
// channel's note again), an instrument number (two digits, 01 = the first),
// a volume (v00 to v64) and commands: a mnemonic with two hex digits or a
// signed decimal (SPD06, VSL-4, PAN+20). A blank cell leaves the cell as it
// was; "-" clears it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/modimage/song.h"

namespace kelvo::songc {

struct NotationError : std::runtime_error {
  NotationError(int line, const std::string& what)
      : std::runtime_error("line " + std::to_string(line) + ": " + what), line(line), message(what) {}
  int line;
  std::string message;  // what() without the line
};

// The mnemonics of the commands, for the notation and for messages.
struct CommandName {
  const char* mnemonic;
  std::uint8_t code;
  bool is_signed;  // a signed value may be written as +n / -n
  const char* meaning;
};
extern const CommandName kCommandNames[];
extern const std::size_t kCommandNameCount;

// Parses a song; instruments are synthesised as they are read. Throws
// NotationError with the line of the first mistake.
modimage::Song parse_song(std::string_view text);

// Note names: "C-5" is note 60, "C#5" 61; returns -1 for anything else.
int parse_note_name(std::string_view token);
std::string note_name(int note);

}  // namespace kelvo::songc
