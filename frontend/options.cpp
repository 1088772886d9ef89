/*
 * Turns the command line into Options: parse_options sorts each argument into a host option
 * (starting with "--", or "-h") or an argument for the reader, looks host options up in kOptions
 * to learn whether they take a value, and passes name and value to apply, which checks and stores
 * them. The first error stops parsing and is returned in ParseResult. Options then derives the
 * reader's DOS command tail, the frame limit and a default ULTRASND entry from what was stored.
 * usage_text and version_text give the fixed help and version output.
 */
#include "frontend/options.h"

#include <charconv>

#include "formats/archive_key.h"
#include "frontend/recorder.h"

#ifndef KELVO_VERSION
// A build that supplies no version prints "kelvo unknown" for --version.
#define KELVO_VERSION "unknown"
#endif

namespace kelvo::frontend {
namespace {

// Whole decimal number in [lo, hi], digits only (no sign, no blanks).
std::optional<std::uint64_t> parse_decimal(std::string_view s, std::uint64_t lo, std::uint64_t hi) {
  // Nineteen digits always fit in 64 bits, so a longer string is refused before from_chars;
  // leading zeros count towards the nineteen.
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars takes no sign and skips no blanks, and the end test refuses trailing text, so "
  // 12", "+3", "-3" and "3x" all fail.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// HH:MM:SS on a 24-hour clock, one or two digits per field.
std::optional<std::array<int, 3>> parse_clock(std::string_view s) {
  std::array<int, 3> hms{};
  static constexpr std::array<int, 3> kMax{23, 59, 59};
  // Hours and minutes take the text up to the next colon, seconds the whole rest: "9:5:07" gives
  // {9, 5, 7}, while "12:00:00:00" fails because its seconds field "00:00" is longer than two
  // characters.
  for (int i = 0; i < 3; ++i) {
    std::size_t colon = s.find(':');
    std::string_view field = i < 2 ? s.substr(0, colon) : s;
    if (i < 2 && colon == std::string_view::npos) return std::nullopt;
    if (field.empty() || field.size() > 2) return std::nullopt;
    auto v = parse_decimal(field, 0, static_cast<std::uint64_t>(kMax[i]));
    if (!v) return std::nullopt;
    hms[i] = static_cast<int>(*v);
    if (i < 2) s.remove_prefix(colon + 1);
  }
  return hms;
}

// Tells parse_options whether an option consumes a value, written after '=' or as the next
// argument.
enum class Takes { Nothing, Value };

struct OptionSpec {
  std::string_view name;
  Takes takes;
};

// Only names listed here pass find_option; "-h" is missing on purpose of the parse order, being
// caught in parse_options before any lookup.
constexpr OptionSpec kOptions[] = {
    {"--headless", Takes::Nothing},    {"--script", Takes::Value},       {"--max-frames", Takes::Value},
    {"--scroll-lock", Takes::Nothing}, {"--clock", Takes::Value},        {"--magazine", Takes::Value},
    {"--scale", Takes::Value},         {"--fullscreen", Takes::Nothing}, {"--key", Takes::Value},
    {"--sound", Takes::Value},         {"--wav", Takes::Value},          {"--module", Takes::Value},
    {"--help", Takes::Nothing},        {"--version", Takes::Nothing},    {"--env", Takes::Value},
    {"--fit", Takes::Value},           {"--record", Takes::Value},       {"--aspect", Takes::Nothing},
    {"--still-clock", Takes::Nothing},
};

// Names must match in full and in case, so --Help and --hel are both unrecognized.
const OptionSpec* find_option(std::string_view name) {
  for (const auto& o : kOptions)
    if (o.name == name) return &o;
  return nullptr;
}

// Wraps a value for messages: "wide" becomes 'wide'.
std::string quoted(std::string_view s) {
  std::string q(1, '\'');  // appended, not added: GCC 12 -O3 warns falsely on "'" + string
  q += s;
  q += '\'';
  return q;
}

// Stores one option's value; returns an error line or "".
std::string apply(Options& o, std::string_view name, std::string_view value) {
  // Gives messages such as: invalid value '0' for --scale: expected a whole factor from 1 to ...
  auto bad = [&](std::string_view what) {
    return "invalid value " + quoted(value) + " for " + std::string(name) + ": " + std::string(what);
  };
  // A later occurrence of an option overwrites an earlier one, except --env, which replaces only
  // the same variable, and --help, which wins over --version in either order.
  if (name == "--headless") {
    o.headless = true;
  } else if (name == "--script") {
    // TEXT and @FILE clear each other, so the last --script given counts; a lone '@' is refused,
    // and "@@x" names the file "@x".
    if (value.starts_with('@')) {
      if (value.size() == 1) return bad("expected a file name after '@'");
      o.script_file = std::string(value.substr(1));
      o.script.clear();
    } else {
      o.script = std::string(value);
      o.script_file.clear();
    }
  } else if (name == "--max-frames") {
    // 0 is refused, so a limit always lets at least one frame run.
    auto v = parse_decimal(value, 1, 1'000'000'000'000ULL);
    if (!v) return bad("expected a whole number of frames, at least 1");
    o.max_frames = *v;
  } else if (name == "--scroll-lock") {
    o.scroll_lock = true;
  } else if (name == "--clock") {
    auto hms = parse_clock(value);
    if (!hms) return bad("expected a time of day as HH:MM:SS (00:00:00 to 23:59:59)");
    o.clock_hms = *hms;
  } else if (name == "--still-clock") {
    o.still_clock = true;
  } else if (name == "--magazine") {
    if (value.empty()) return bad("expected a file name");
    o.magazine = std::string(value);
  } else if (name == "--scale") {
    auto v = parse_decimal(value, 1, kMaxScale);
    if (!v) return bad("expected a whole factor from 1 to " + std::to_string(kMaxScale) + " (" +
                       std::to_string(kMaxScale) + " fills an 8K display)");
    o.scale = static_cast<int>(*v);
  } else if (name == "--fit") {
    auto fit = parse_fit(value);
    if (!fit) return bad("expected integer or sharp");
    o.fit = *fit;
  } else if (name == "--fullscreen") {
    o.fullscreen = true;
  } else if (name == "--key") {
    auto k = formats::parse_archive_key(value);
    if (!k) return bad("expected four hexadecimal digits, e.g. 4B17 or 0x4B17");
    o.archive_key = *k;
  } else if (name == "--sound") {
    std::string why;
    auto card = platform::parse_sound_option(value, &why);
    // parse_sound_option may leave why empty; a general reason is given then.
    if (!card) return bad(why.empty() ? "not a sound card" : why);
    o.sound = *card;
  } else if (name == "--wav") {
    if (value.empty()) return bad("expected a file name");
    o.wav = std::string(value);
  } else if (name == "--record") {
    // The name must pass recordable before it is stored; the message lists the endings that do.
    if (!recordable(std::string(value))) return bad("expected a .mkv, .mp4, .webm, .gif or .webp file name");
    o.record = std::string(value);
  } else if (name == "--aspect") {
    o.aspect = true;
  } else if (name == "--module") {
    if (value.empty()) return bad("expected a file name");
    o.module = std::string(value);
  } else if (name == "--env") {
    // eq == 0 refuses "=X" and npos refuses a bare name; the value after '=' may be empty, so
    // "FOO=" is stored as is.
    const std::size_t eq = value.find('=');
    if (eq == 0 || eq == std::string_view::npos) return bad("expected NAME=VALUE");
    const std::string_view variable = value.substr(0, eq);
    // The name may hold only printable characters above the blank and below 0x7F, with no
    // lower-case letter: "path=x" and "A B=1" fail, "PATH_2=x" passes.
    for (char c : variable)
      if (c <= ' ' || c >= 0x7F || (c >= 'a' && c <= 'z')) return bad("a DOS variable's name is upper case");
    // Matching on "NAME=" drops an earlier X=1 for a new X=2 but leaves XY=1; the new entry goes
    // to the end.
    std::erase_if(o.environment, [&](const std::string& e) { return e.starts_with(std::string(variable) + "="); });
    o.environment.emplace_back(value);
  } else if (name == "--help" || name == "-h") {
    o.action = Options::Action::Help;
  } else if (name == "--version") {
    // --help --version and --version --help both end as Help.
    if (o.action != Options::Action::Help) o.action = Options::Action::Version;
  }
  return "";
}

}  // namespace

// The host's ULTRASND is a default only: an entry given with --env is kept, otherwise the host
// value goes first in the list. A null pointer (variable unset) adds nothing; a set but empty
// variable adds "ULTRASND=".
void Options::take_host_ultrasnd(const char* value) {
  if (!value) return;
  for (const std::string& e : environment)
    if (e.starts_with("ULTRASND=")) return;
  environment.insert(environment.begin(), std::string("ULTRASND=") + value);
}

// Each argument is preceded by one space: "/c" and "x" give " /c x"; no arguments give an empty
// tail.
std::string Options::command_tail() const {
  std::string tail;
  for (const auto& a : dos_args) {
    tail += ' ';
    tail += a;
  }
  return tail;
}

// The reader's program name, then the tail with its leading space, e.g. "kelvo17 /c".
std::string Options::command_line() const {
  return "kelvo17" + command_tail();
}

// An explicit --max-frames holds in both modes; otherwise a headless run stops at
// kDefaultMaxFrames and a windowed run has no limit.
std::optional<std::uint64_t> Options::frame_limit() const {
  if (max_frames) return max_frames;
  if (headless) return kDefaultMaxFrames;
  return std::nullopt;
}

ParseResult parse_options(std::span<const std::string_view> args) {
  ParseResult r;
  Options& o = r.options;
  bool host_options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // "-h" is the host's; "/?" and every other short argument are the reader's.
    if (!host_options_ended && arg == "-h") {
      apply(o, "-h", "");
      continue;
    }
    // Once "--" has been seen every later argument goes to the reader, even "--help"; before it,
    // anything not starting with "--" does, such as "/?" or "-x".
    if (host_options_ended || !arg.starts_with("--")) {
      o.dos_args.emplace_back(arg);
      continue;
    }
    // The "--" itself is dropped, not passed on.
    if (arg == "--") {
      host_options_ended = true;
      continue;
    }
    // --name=value or --name value, as getopt_long takes them.
    std::string_view name = arg;
    std::optional<std::string_view> value;
    // The split is at the first '=', so "--env=A=B" gives name --env and value "A=B"; "--=x" gives
    // the name "--", which find_option rejects.
    if (auto eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const OptionSpec* spec = find_option(name);
    if (!spec) {
      r.error = "unrecognized option " + quoted(name);
      return r;
    }
    // A flag with '=' is refused even when the value is empty: "--headless=" fails.
    if (spec->takes == Takes::Nothing && value) {
      r.error = "option " + quoted(name) + " takes no value";
      return r;
    }
    if (spec->takes == Takes::Value && !value) {
      // A value option as the last argument has nothing to take; otherwise the next argument is
      // taken whatever it looks like, so "--magazine --headless" names a magazine called
      // "--headless".
      if (i + 1 >= args.size()) {
        r.error = "option " + quoted(name) + " requires a value";
        return r;
      }
      value = args[++i];
    }
    // value_or hands flags an empty value, which apply ignores for them.
    if (std::string e = apply(o, name, value.value_or("")); !e.empty()) {
      r.error = std::move(e);
      return r;
    }
  }
  // Checked only after every option has parsed; a tail of exactly kMaxCommandTail characters still
  // passes.
  if (o.command_tail().size() > kMaxCommandTail) {
    r.error = "the arguments for the reader make a command tail of " +
              std::to_string(o.command_tail().size()) + " characters; DOS passes at most " +
              std::to_string(kMaxCommandTail);
  }
  return r;
}

ParseResult parse_options(int argc, const char* const* argv) {
  std::vector<std::string_view> args;
  // argv[0], the program's own name, is skipped.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parse_options(args);
}

// One fixed text; its limits and defaults (1 to 8, 200000, sb16) are written out by hand rather
// than taken from the constants, so they change together only when both are edited.
std::string usage_text() {
  return "Usage: kelvo [HOST OPTION]... [ARGUMENT]...\n"
         "Runs the Kelvo disk-magazine reader on an emulated 386 PC with a VGA card.\n"
         "Arguments that do not start with \"--\" are the reader's own and reach it\n"
         "as its DOS command tail; \"/c\" asks for the sound card in a dialog.\n"
         "\n"
         "Front end:\n"
         "      --headless          no window and no host audio; machine time is\n"
         "                          virtual, so a run is the same on every host\n"
         "      --script TEXT       drive the keyboard from a key script\n"
         "      --script @FILE      ...read from FILE\n"
         "      --max-frames N      end a run that has not exited after N frames\n"
         "                          (headless default: 200000)\n"
         "      --scale N           the window's whole factor of the 640x480 picture,\n"
         "                          1 to 8 (default: the largest that fits the\n"
         "                          screen; a larger one is reduced to it)\n"
         "      --fit MODE          how the picture fills the window: integer keeps\n"
         "                          whole factors (default), sharp fills it at 4:3\n"
         "                          with crisp edges\n"
         "      --fullscreen        start in full screen (Alt+Enter toggles)\n"
         "      --aspect            save shot: and Ctrl+F5 pictures at the 4:3 shape\n"
         "                          the monitor showed, not as scanned: the width\n"
         "                          times the smallest whole factor that reaches 640,\n"
         "                          three quarters of that high, nearest neighbour\n"
         "                          (720x400 gives 720x540; 640x400 and 320x200 give\n"
         "                          640x480); recordings are always 640x480, 4:3\n"
         "\n"
         "Machine:\n"
         "      --scroll-lock       Scroll Lock is on at boot (no fades, no waits)\n"
         "      --clock HH:MM:SS    the CMOS clock's time at boot (default: the host's\n"
         "                          local time; 12:00:00 in a headless run)\n"
         "      --still-clock       the CMOS clock stands at its time at boot, so\n"
         "                          shots do not depend on when they were taken\n"
         "      --magazine PATH     open PATH as the reader's \"kelvo17.exe\"\n"
         "      --key HEX           the archive's scrambling key, four hex digits\n"
         "      --sound CARD        the sound card: none, sb, sbpro, sb16, pas,\n"
         "                          pasplus, pas16, gus, optionally CARD:PORT,IRQ,DMA\n"
         "                          (e.g. sbpro:220,7,1; sb16 takes a 16-bit DMA\n"
         "                          channel after it; gus:PORT, e.g. gus:240);\n"
         "                          several cards joined by +, e.g. gus+sb16;\n"
         "                          default sb16\n"
         "      --env NAME=VALUE    set a DOS environment variable (ULTRASND=240,1,1,5,5;\n"
         "                          the host's ULTRASND is passed on by default)\n"
         "      --wav FILE          also write what the sound card plays to FILE\n"
         "      --record FILE       record the run as video with its sound: .mkv\n"
         "                          (lossless H.264 and FLAC), .mp4 (H.264, AAC)\n"
         "                          or .webm (VP9, Opus); 640x480 at each retrace;\n"
         "                          or as a silent, looping animation: .gif (each\n"
         "                          frame in its own colours, a change at most every\n"
         "                          2/100 s) or .webp (lossless)\n"
         "      --module FILE       play this module image instead of the built-in song\n"
         "\n"
         "  -h, --help              show this help and exit\n"
         "      --version           show the version and exit\n"
         "      --                  pass everything after it to the reader\n"
         "\n"
         "Key script: tokens separated by white space, one per frame.\n"
         "  KEY             press and release a key: esc, enter, up, down, left,\n"
         "                  right, space, tab, f1..f12, numlock, kpminus, kpplus,\n"
         "                  scrolllock, pause, a..z, 0..9, or a make code like 0x1c\n"
         "  wait:N          let N frames pass\n"
         "  idle            wait until the reader waits for a key with nothing else\n"
         "                  to do (fades, slides, loads finished): no lost keys\n"
         "  shot:FILE.png   save the frame as shown, at its scanned resolution\n"
         "                  (at its 4:3 shape with --aspect)\n"
         "  text:FILE       save the 4800 bytes of text memory at B800h:0000h\n"
         "  # ...           a comment, to the end of the line\n"
         "\n"
         "Exit status: the reader's return code (0 after Esc); 1 when the reader\n"
         "found no archive to read (the cause is printed); 2 for a bad command line\n"
         "or key script; 3 when the emulated machine faulted; 4 when the run was\n"
         "stopped from outside (frame limit, a dump that could not be written);\n"
         "5 when no window could be opened.\n"
         "Closing the window or SIGINT/SIGTERM asks the reader to leave with Esc.\n"
         "In the window, Alt+Enter switches full screen, Ctrl+F5 saves the frame as\n"
         "kelvo-NNNN.png and Ctrl+F6 starts or stops recording kelvo-NNNN.mkv, in the\n"
         "current directory; the reader sees none of them.\n";
}

std::string version_text() {
  // Literal concatenation joins the version into a single line.
  return "kelvo " KELVO_VERSION "\n";
}

}  // namespace kelvo::frontend
