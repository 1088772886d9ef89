/*
 * Turns song notation text into a modimage::Song in one pass. Parser reads the text line by line,
 * drops comments and blank lines, and routes each line by its state: top level, inside an
 * instrument, or inside a pattern. An 'instrument' or 'pattern' line must therefore be followed by
 * its settings or rows and closed by 'end' before the next top-level keyword. Instruments are
 * synthesised at their 'end', patterns fill their cells row by row, and 'order' and 'copy' look
 * patterns up by name, so each pattern and instrument must be defined above where it is used. Any
 * exception from a line is rethrown as a NotationError carrying that line's number.
 */
#include "tools/songc/song_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "tools/songc/synth.h"

namespace kelvo::songc {

using modimage::Cell;
using modimage::Event;
using modimage::Pattern;
using modimage::Song;

// Searched in order by parse_command, matching a cell entry's first three letters; is_signed
// decides whether a +n or -n decimal is accepted in place of two hex digits.
const CommandName kCommandNames[] = {
    {"SPD", modimage::kSetSpeed, false, "set speed (ticks per row)"},
    {"VSL", modimage::kVolumeSlide, true, "volume slide"},
    {"VOL", modimage::kSetVolume, false, "set volume"},
    {"PSL", modimage::kPitchSlide, true, "pitch slide (period units; + lowers)"},
    {"POR", modimage::kTonePortamento, false, "tone portamento to the row's note"},
    {"TRM", modimage::kTremolo, false, "tremolo (speed, depth)"},
    {"ARP", modimage::kArpeggio, false, "arpeggio (two semitone steps)"},
    {"VIB", modimage::kVibrato, false, "vibrato (speed, depth)"},
    {"PVS", modimage::kPortamentoVolumeSlide, true, "tone portamento and volume slide"},
    {"VVS", modimage::kVibratoVolumeSlide, true, "vibrato and volume slide"},
    {"BRK", modimage::kPatternBreak, false, "pattern break"},
    {"JMP", modimage::kPositionJump, false, "position jump"},
    {"SYN", modimage::kSyncMark, false, "sync mark"},
    {"RTG", modimage::kRetrigger, false, "retrigger every n ticks"},
    {"OFS", modimage::kSampleOffset, false, "sample offset (x 256 bytes)"},
    {"FVS", modimage::kFineVolumeSlide, true, "fine volume slide"},
    {"FPS", modimage::kFinePitchSlide, true, "fine pitch slide"},
    {"DLY", modimage::kNoteDelay, false, "note delay (ticks)"},
    {"CUT", modimage::kNoteCut, false, "note cut (tick)"},
    {"TMP", modimage::kSetTempo, false, "set tempo (beats per minute)"},
    {"XPS", modimage::kExtraFinePitchSlide, true, "extra-fine pitch slide"},
    {"PAN", modimage::kSetPanning, true, "set panning"},
    {"PDL", modimage::kPatternDelay, false, "pattern delay"},
};
const std::size_t kCommandNameCount = std::size(kCommandNames);

namespace {

// Twelve two-character note names in semitone order; semitone s sits at 2*s, and '-' marks a
// natural so that every name is as wide as a sharp.
constexpr const char* kNoteLetters = "C-C#D-D#E-F-F#G-G#A-A#B-";

// Splits on whitespace, but a word that starts with a double quote runs to the next quote and
// keeps both quotes, so a spaced name stays one word: instrument 1 "soft bass" gives three words.
// A quote inside a word starts nothing. An unclosed quote throws std::invalid_argument, which
// run() tags with the line number.
std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    if (line[i] == '"') {
      const auto close = line.find('"', i + 1);
      if (close == std::string_view::npos) throw std::invalid_argument("unclosed quote");
      words.emplace_back(line.substr(i, close - i + 1));
      i = close + 1;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

std::string_view strip(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A comment runs from a '#' that starts a word to the end of the line; a '#'
// inside a word is a sharp (A#4).
std::string_view without_comment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) return line.substr(0, i);
  return line;
}

// Accepts a leading '+', which std::from_chars refuses, and fails unless every character is used,
// so '12x' and an empty string are rejected; base 16 reads the hex command values.
bool parse_int(std::string_view s, long& out, int base = 10) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return ec == std::errc() && p == s.data() + s.size();
}

// Reads with the classic locale so '.' is the decimal point whatever the global locale is, and
// fails when anything follows the number, such as '0.9x'.
bool parse_double(const std::string& s, double& out) {
  std::istringstream in(s);
  in.imbue(std::locale::classic());
  in >> out;
  return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

// A single-use state machine: run() consumes the text once and moves the finished song out, so it
// is called once per Parser. text_ is only viewed, so the text must outlive the call.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Song run() {
    std::size_t pos = 0;
    while (pos < text_.size()) {
      auto nl = text_.find('\n', pos);
      if (nl == std::string_view::npos) nl = text_.size();
      std::string_view line = text_.substr(pos, nl - pos);
      pos = nl + 1;
      // Counted before the blank and comment checks, so the line numbers in messages match the
      // file's own lines.
      ++line_no_;
      line = without_comment(line);
      if (strip(line).empty()) continue;
      // An error that already carries a line number passes through unchanged; anything else, such
      // as std::out_of_range from a missing value read with at(), gets the current line's number.
      try {
        take(line);
      } catch (const NotationError&) {
        throw;
      } catch (const std::exception& e) {
        throw NotationError(line_no_, e.what());
      }
    }
    // An instrument or pattern still open at the end of the text is reported at the line that
    // opened it, not at the last line.
    if (state_ != State::kTop)
      throw NotationError(block_line_, "the instrument or pattern begun here has no 'end'");
    if (song_.order.empty()) fail("the song has no order");
    return std::move(song_);
  }

 private:
  enum class State { kTop, kInstrument, kPattern };

  [[noreturn]] void fail(const std::string& what) const { throw NotationError(line_no_, what); }

  // Parses a decimal with parse_int and fails unless lo <= v <= hi, naming the word and the range
  // in the message.
  long number(const std::string& word, long lo, long hi) const {
    long v;
    if (!parse_int(word, v)) fail("'" + word + "' is not a number");
    if (v < lo || v > hi) fail(word + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
    return v;
  }

  // Drops the first and last character of a word that starts with a quote; split_words keeps the
  // closing quote, so the word "soft bass" with its quotes becomes soft bass.
  static std::string unquote(const std::string& w) {
    return w.size() >= 2 && w.front() == '"' ? w.substr(1, w.size() - 2) : w;
  }

  // Pattern lines are handed over whole because rows are split at '|' bars, not at words.
  void take(std::string_view line) {
    switch (state_) {
      case State::kTop: return top(split_words(line));
      case State::kInstrument: return instrument_line(split_words(line));
      case State::kPattern: return pattern_line(line);
    }
  }

  void top(const std::vector<std::string>& w) {
    // w is never empty here, because run() skips every line that is blank once its comment is cut.
    const std::string& key = w[0];
    // Checks an exact word count that includes the keyword, so want(2) means one value.
    auto want = [&](std::size_t n) {
      if (w.size() != n) fail("'" + key + "' takes " + std::to_string(n - 1) + " value(s)");
    };
    if (key == "title") {
      want(2);
      song_.title = unquote(w[1]);
    } else if (key == "channels") {
      want(2);
      song_.channel_count = static_cast<std::uint8_t>(number(w[1], 1, modimage::kMaxChannels));
    } else if (key == "tempo") {
      want(2);
      song_.tempo_bpm = static_cast<std::uint8_t>(number(w[1], 32, 255));
    } else if (key == "speed") {
      want(2);
      song_.speed_ticks = static_cast<std::uint8_t>(number(w[1], 1, 31));
    } else if (key == "panning") {
      if (w.size() < 2 || w.size() > modimage::kMaxChannels + 1) fail("'panning' takes 1 to 16 values");
      // Values fill channels from the first onward; channels not named keep their earlier panning.
      for (std::size_t i = 1; i < w.size(); ++i) song_.panning[i - 1] = static_cast<std::int8_t>(number(w[i], -63, 63));
    } else if (key == "instrument") {
      if (w.size() != 3) fail("'instrument' takes a number and a quoted name");
      const auto n = static_cast<std::size_t>(number(w[1], 1, 255));
      // The vector grows to the highest number seen, so instruments may be defined in any order
      // and a gap keeps a default instrument; defined_ catches a repeat, which the size alone
      // cannot.
      if (song_.instruments.size() < n) song_.instruments.resize(n);
      if (defined_.count(n)) fail("instrument " + w[1] + " is defined twice");
      defined_.insert(n);
      current_instrument_ = n - 1;
      // A fresh design and c2 rate for each instrument, so the previous instrument's settings do
      // not carry over.
      design_ = SampleDesign{};
      song_.instruments[current_instrument_].text = unquote(w[2]);
      c2_rate_hz_ = 0;
      state_ = State::kInstrument;
      block_line_ = line_no_;
    } else if (key == "pattern") {
      want(2);
      if (pattern_index_.count(w[1])) fail("pattern '" + w[1] + "' is defined twice");
      // The new pattern's index is its place in song_.patterns; it stays song_.patterns.back()
      // while its rows are read.
      pattern_index_[w[1]] = song_.patterns.size();
      song_.patterns.emplace_back();
      song_.patterns.back().name = w[1];
      for (int ch = 0; ch < song_.channel_count; ++ch) song_.patterns.back().at(ch, 0);  // every channel has a track
      state_ = State::kPattern;
      block_line_ = line_no_;
    } else if (key == "order") {
      if (w.size() < 2) fail("'order' names at least one pattern");
      for (std::size_t i = 1; i < w.size(); ++i) {
        // Names are resolved now, so a pattern must be defined above the order line that names it;
        // several order lines append to one another.
        const auto it = pattern_index_.find(w[i]);
        if (it == pattern_index_.end()) fail("pattern '" + w[i] + "' is not defined");
        if (song_.order.size() >= 255) fail("more than 255 positions");
        song_.order.push_back(static_cast<std::uint8_t>(it->second));
      }
    } else {
      fail("unknown keyword '" + key + "'");
    }
  }

  // Applies one setting of the open instrument. Single-value settings read their value with at(),
  // so a missing value throws std::out_of_range and run() reports it at this line; words beyond
  // the value are not read.
  void instrument_line(const std::vector<std::string>& w) {
    const std::string& key = w[0];
    auto& ins = song_.instruments[current_instrument_];
    auto real = [&](const std::string& s) {
      double v;
      if (!parse_double(s, v)) fail("'" + s + "' is not a number");
      return v;
    };
    if (key == "end") {
      // The length is the one setting an instrument must have; at 'end' the accumulated design is
      // synthesised into the instrument's sample.
      if (design_.length == 0) fail("instrument without a length");
      ins.sample = synthesise(design_);
      // Without c2rate the stored rate is the synthesis rate rounded: rate 16736 with no c2rate
      // stores 16736.
      ins.c2_rate_hz = static_cast<std::uint16_t>(c2_rate_hz_ ? c2_rate_hz_ : std::lround(design_.rate_hz));
      ins.loop_start = design_.loop_start;
      ins.loop_end = design_.loop_end;
      state_ = State::kTop;
    } else if (key == "rate") {
      design_.rate_hz = static_cast<double>(number(w.at(1), 1000, 65535));
    } else if (key == "c2rate") {
      c2_rate_hz_ = number(w.at(1), 1000, 65535);
    } else if (key == "length") {
      design_.length = static_cast<std::uint32_t>(number(w.at(1), 1, 1 << 20));
    } else if (key == "loop") {
      if (w.size() != 3) fail("'loop' takes a start and an end");
      design_.loop_start = static_cast<std::uint32_t>(number(w[1], 0, 1 << 20));
      design_.loop_end = static_cast<std::uint32_t>(number(w[2], 1, 1 << 20));
      // The loop is checked against the length given so far, so 'length' must come first;
      // synthesise checks the loop again at 'end'.
      if (design_.loop_start >= design_.loop_end || design_.loop_end > design_.length)
        fail("the loop must lie inside the sample, after its length is given");
    } else if (key == "volume") {
      ins.volume = static_cast<std::uint8_t>(number(w.at(1), 0, 64));
    } else if (key == "gain") {
      design_.gain = real(w.at(1));
    } else if (key == "peak") {
      design_.peak = real(w.at(1));
      // A peak makes synthesise scale the sample so that its largest magnitude becomes that
      // fraction of full scale: peak 0.9 gives 0.9.
      if (design_.peak <= 0 || design_.peak > 1) fail("peak lies above 0 and at most 1");
    } else if (key == "fade") {
      design_.fade_out_ms = real(w.at(1));
    } else if (key == "layer") {
      if (w.size() < 2) fail("'layer' needs a wave: sine, saw, square, triangle or noise");
      // Each layer line adds one layer to the design: the wave comes first, then key=value
      // settings in any order, each overwriting the Layer default.
      Layer l;
      static const std::map<std::string, Wave> waves = {{"sine", Wave::kSine}, {"saw", Wave::kSaw}, {"square", Wave::kSquare},
                                                        {"triangle", Wave::kTriangle}, {"noise", Wave::kNoise}};
      const auto wave = waves.find(w[1]);
      if (wave == waves.end()) fail("unknown wave '" + w[1] + "'");
      l.wave = wave->second;
      for (std::size_t i = 2; i < w.size(); ++i) {
        const auto eq = w[i].find('=');
        if (eq == std::string::npos) fail("layer settings are key=value, not '" + w[i] + "'");
        const std::string k = w[i].substr(0, eq);
        std::string v = w[i].substr(eq + 1);
        if (k == "freq") {
          // freq=200->50 starts the layer at 200 Hz and sets 50 Hz as the pitch the sweep heads
          // to.
          if (const auto arrow = v.find("->"); arrow != std::string::npos) {
            l.end_freq_hz = real(v.substr(arrow + 2));
            v = v.substr(0, arrow);
          }
          l.freq_hz = real(v);
        } else if (k == "sweep") l.sweep_ms = real(v);
        else if (k == "amp") l.amp = real(v);
        else if (k == "attack") l.attack_ms = real(v);
        else if (k == "decay") l.decay_ms = real(v);
        else if (k == "sustain") l.sustain = real(v);
        else if (k == "partials") l.partials = static_cast<int>(number(v, 1, 4096));
        else if (k == "detune") l.detune_cents = real(v);
        else if (k == "fm") l.fm_ratio = real(v);
        else if (k == "index") l.fm_index = real(v);
        else if (k == "index_decay") l.fm_decay_ms = real(v);
        else if (k == "lowpass") l.lowpass_hz = real(v);
        else if (k == "highpass") l.highpass_hz = real(v);
        else if (k == "seed") l.seed = static_cast<std::uint32_t>(number(v, 0, 0x7FFFFFFF));
        else fail("unknown layer setting '" + k + "'");
      }
      design_.layers.push_back(l);
    } else {
      fail("unknown instrument setting '" + key + "'");
    }
  }

  // Handles one line inside a pattern: 'end', a 'copy' of an earlier pattern, or a row line.
  void pattern_line(std::string_view line) {
    Pattern& pat = song_.patterns.back();
    const auto words = split_words(line);
    if (words[0] == "end") {
      state_ = State::kTop;
      return;
    }
    if (words[0] == "copy") {
      if (words.size() != 2 && !(words.size() == 4 && words[2] == "channels")) fail("'copy PATTERN [channels A-B]'");
      const auto it = pattern_index_.find(words[1]);
      // The open pattern is the last in song_.patterns, so an index one below the size means the
      // copy names the pattern itself.
      if (it == pattern_index_.end() || it->second + 1 == song_.patterns.size()) fail("pattern '" + words[1] + "' is not defined before");
      int first = 1, last = song_.channel_count;
      if (words.size() == 4) {
        // 'channels 5-8' copies channels 5 to 8 (indices 4 to 7); a lone '5' has no dash, so the
        // whole word is read and last equals first.
        const auto dash = words[3].find('-');
        first = static_cast<int>(number(words[3].substr(0, dash), 1, song_.channel_count));
        last = dash == std::string::npos ? first : static_cast<int>(number(words[3].substr(dash + 1), first, song_.channel_count));
      }
      // Whole tracks are replaced, including rows already written above the copy line, so a copy
      // belongs before the rows that change it.
      for (int ch = first - 1; ch < last; ++ch)
        pat.channels[static_cast<std::size_t>(ch)] = song_.patterns[it->second].channels[static_cast<std::size_t>(ch)];
      return;
    }
    const auto bar = line.find('|');
    if (bar == std::string_view::npos) fail("a row line is 'NN | cell | cell ...'");
    // The row number is decimal 0 to 63, read from the text before the first bar.
    const int row = static_cast<int>(number(std::string(strip(line.substr(0, bar))), 0, 63));
    std::string_view rest = line.substr(bar + 1);
    // Each bar-separated cell advances ch, even a blank one, so '00 | C-5 01 | | E-5' writes
    // channels 0 and 2 and leaves channel 1 as it was.
    for (int ch = 0; !rest.empty(); ++ch) {
      const auto next = rest.find('|');
      const std::string_view cell_text = strip(rest.substr(0, next));
      rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
      if (cell_text.empty()) continue;
      // Only a non-blank cell past the last channel is refused, so trailing bars do no harm.
      if (ch >= song_.channel_count) fail("more cells than the song's " + std::to_string(song_.channel_count) + " channels");
      // The cell is replaced whole; a cell of just '-' parses to an empty Cell and so clears it.
      pat.at(ch, row) = parse_cell(cell_text);
    }
  }

  // Tokens may come in any order; each is tested in turn as a placeholder, the strike-again mark,
  // a note, an instrument number, a volume, and last as a command.
  Cell parse_cell(std::string_view text) const {
    Cell cell;
    for (const std::string& tok : split_words(text)) {
      if (tok == "-" || tok == "..." || tok == "---" || tok == "..") continue;
      if (tok == "***") {
        cell.note = modimage::kStrikeAgain;
      } else if (const int note = parse_note_name(tok); note >= 0) {
        if (cell.note) fail("two notes in one cell");
        cell.note = static_cast<std::uint8_t>(note);
      } else if (tok.size() <= 3 && std::all_of(tok.begin(), tok.end(), ::isdigit)) {
        const long n = number(tok, 1, static_cast<long>(song_.instruments.size()));
        cell.instrument = static_cast<std::uint8_t>(n - 1);
      } else if (tok.size() >= 2 && tok[0] == 'v' && std::isdigit(static_cast<unsigned char>(tok[1]))) {
        cell.volume = static_cast<std::uint8_t>(number(tok.substr(1), 0, 64));
      } else {
        cell.commands.push_back(parse_command(tok));
      }
    }
    const bool portamento = std::any_of(cell.commands.begin(), cell.commands.end(),
                                        [](const Event& e) { return e.code == modimage::kTonePortamento; });
    // A volume needs a note or a tone portamento in the same cell; otherwise the VOL command sets
    // it.
    if (cell.volume != modimage::kKeepVolume && !cell.note && !portamento) fail("a volume without a note: use VOLnn");
    return cell;
  }

  // Matches the first three characters against kCommandNames and takes the rest as the value. A
  // signed decimal is stored as its low byte: VSL-4 gives 0xFC. Otherwise it must be exactly two
  // hex digits: SPD06 gives 6, ARP37 gives 0x37.
  Event parse_command(const std::string& tok) const {
    if (tok.size() < 4) fail("unknown cell entry '" + tok + "'");
    const std::string mnemonic = tok.substr(0, 3);
    const std::string value = tok.substr(3);
    for (const CommandName& c : kCommandNames) {
      if (mnemonic != c.mnemonic) continue;
      long v;
      if (value[0] == '+' || value[0] == '-') {
        if (!c.is_signed) fail(mnemonic + " takes an unsigned hex value");
        v = number(value, -128, 127);
        v &= 0xFF;
      } else if (value.size() != 2 || !parse_int(value, v, 16)) {
        fail("'" + tok + "': write the value as two hex digits or a signed decimal");
      }
      // Panning bytes are read back as signed: PANC0 is 0xC0, which is -64, and is refused.
      if (c.code == modimage::kSetPanning && (static_cast<std::int8_t>(v) < -63 || static_cast<std::int8_t>(v) > 63))
        fail("panning lies within -63 to +63");
      return Event{0, c.code, static_cast<std::uint8_t>(v)};
    }
    // Reached when no mnemonic matches the first three letters.
    fail("unknown cell entry '" + tok + "'");
  }

  std::string_view text_;
  int line_no_ = 0;
  int block_line_ = 0;  // where the open instrument or pattern began
  State state_ = State::kTop;
  Song song_;
  // Instrument numbers (1-based) defined so far.
  std::set<std::size_t> defined_;
  // Each pattern name mapped to its index in song_.patterns, for order and copy.
  std::map<std::string, std::size_t> pattern_index_;
  // Zero-based index of the instrument being read.
  std::size_t current_instrument_ = 0;
  // Settings of the open instrument, gathered until its 'end'.
  SampleDesign design_;
  long c2_rate_hz_ = 0;  // the stored C-2 rate when it differs from the synthesis rate
};

}  // namespace

// Needs exactly a letter, a sharp or dash, and an octave digit, matched case-sensitively against
// kNoteLetters: C#5 is 12*5+1 = 61. A name not in the table, such as E#4, returns -1.
int parse_note_name(std::string_view t) {
  if (t.size() != 3 || !std::isdigit(static_cast<unsigned char>(t[2]))) return -1;
  for (int s = 0; s < 12; ++s)
    if (t[0] == kNoteLetters[2 * s] && t[1] == kNoteLetters[2 * s + 1]) {
      const int n = 12 * (t[2] - '0') + s;
      return n < 127 ? n : -1;
    }
  return -1;
}

// Inverse of parse_note_name: 61 gives semitone 1 (C#) and octave 5, so C#5.
std::string note_name(int note) {
  if (note < 0 || note > 126) return "???";
  return std::string{kNoteLetters[2 * (note % 12)], kNoteLetters[2 * (note % 12) + 1], static_cast<char>('0' + note / 12)};
}

// The Parser lives only for this call, so the string_view it keeps cannot outlive text.
modimage::Song parse_song(std::string_view text) { return Parser(text).run(); }

}  // namespace kelvo::songc
