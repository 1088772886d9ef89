// Key scripts: the keyboard of a run written down, for headless runs, tests
// and demos.
//
// Tokens are separated by white space and run one per retrace, in order:
//   KEY            press and release a key, as the keyboard sends it
//                  (a name the keyboard knows, e.g. esc, f1, kpplus, or a raw
//                  make code 0x01..0x7f)
//   wait:N         let N retraces pass (N may be 0: the next token runs at once)
//   idle           wait until the reader waits for a key with nothing else to
//                  do (idle_watch.h); takes no retrace when it already does
//   shot:FILE      save the frame as presented, as PNG
//   text:FILE      save the 4800 bytes of text memory at B800h:0000h
// A token starting with '#' begins a comment that runs to the end of the
// line (for scripts kept in files). Names are matched without regard to
// case. Parsing checks every token, so a script that names no key fails
// before the machine starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard_keys.h"

namespace kelvo::frontend {

struct ScriptStep {
  enum class Kind { Press, Wait, Idle, Shot, Text };
  Kind kind = Kind::Wait;
  platform::Key key{};       // Press: a named key or a raw make code
  std::uint64_t frames = 0;  // Wait
  std::string path;          // Shot, Text: a host path
  std::string token;         // the token as written, for messages
};

using KeyScript = std::vector<ScriptStep>;

class KeyScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws KeyScriptError naming the token, its number and its line:column.
KeyScript parse_key_script(std::string_view text);

}  // namespace kelvo::frontend
