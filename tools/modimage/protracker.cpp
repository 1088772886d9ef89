/*
 * Converts a ProTracker .mod into a Song plus ConversionNotes for whatever it drops or changes.
 * convert_protracker reads the signature for the channel count, then the title, the order (all 128
 * entries, to know how many patterns are stored), the 31 sample headers with their data behind the
 * patterns, and last every pattern cell, mapping each effect onto a command. Each note is tied to
 * a pattern, row and channel and to the first order position that plays the pattern. Notes with
 * the same pattern and text are finally merged into one with a count, which
 * ConversionNote::to_string prints.
 */
#include "tools/modimage/protracker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

namespace kelvo::modimage {
namespace {

// The .mod layout: a 20-byte title, 31 sample headers of 30 bytes, the song
// length, the restart byte, the 128-entry order, the 4-byte signature, then
// the patterns (64 rows of 4 bytes per channel) and the signed 8-bit samples.
constexpr std::size_t kSampleHeaders = 20;
constexpr std::size_t kSampleHeaderBytes = 30;
constexpr int kSamples = 31;
// 20 title bytes + 31 headers × 30 bytes = 950; the restart byte is 951.
constexpr std::size_t kSongLength = 950;
constexpr std::size_t kOrder = 952;
// 952 + 128 order entries = 1080.
constexpr std::size_t kSignature = 1080;
constexpr std::size_t kPatterns = 1084;

// Stereo of the Amiga's channels (left, right, right, left) at 70% of full
// separation: hard Amiga panning is tiring on headphones.
constexpr std::int8_t kAmigaPan = 44;

// Describes the mapping for effect_table; the conversion itself is the switch in
// convert_protracker, so the two have to change together.
const EffectMapping kEffects[] = {
    {"0xy", "arpeggio", "88h arpeggio xy (000: nothing)"},
    {"1xx", "portamento up", "84h pitch slide -xx"},
    {"2xx", "portamento down", "84h pitch slide +xx"},
    {"3xx", "tone portamento", "86h tone portamento xx, before the note"},
    {"4xy", "vibrato", "89h vibrato xy"},
    {"5xy", "tone portamento + volume slide", "8Ah, slide +x or -y"},
    {"6xy", "vibrato + volume slide", "8Bh, slide +x or -y"},
    {"7xy", "tremolo", "87h tremolo xy"},
    {"8xx", "set panning", "97h panning (xx - 128) / 2"},
    {"9xx", "sample offset", "90h sample offset xx, after the note"},
    {"Axy", "volume slide", "82h volume slide +x or -y"},
    {"Bxx", "position jump", "8Dh position jump xx"},
    {"Cxx", "set volume", "the note's volume, or 83h set volume (at most 64)"},
    {"Dxy", "pattern break", "8Ch pattern break (the next position starts at row 0: a row xy other than 0 is reported)"},
    {"E0x", "filter", "none (reported)"},
    {"E1x", "fine portamento up", "92h fine pitch slide -x"},
    {"E2x", "fine portamento down", "92h fine pitch slide +x"},
    {"E3x", "glissando", "none (reported)"},
    {"E4x", "vibrato waveform", "none (reported)"},
    {"E5x", "set finetune", "none (reported)"},
    {"E6x", "pattern loop", "none (reported)"},
    {"E7x", "tremolo waveform", "none (reported)"},
    {"E8x", "coarse panning", "none (reported)"},
    {"E9x", "retrigger", "8Fh retrigger x"},
    {"EAx", "fine volume slide up", "91h fine volume slide +x"},
    {"EBx", "fine volume slide down", "91h fine volume slide -x"},
    {"ECx", "note cut", "94h note cut x"},
    {"EDx", "note delay", "93h note delay x, before the note"},
    {"EEx", "pattern delay", "98h pattern delay x (reported: AMP-style players ignore it)"},
    {"EFx", "invert loop", "none (reported)"},
    {"Fxx", "speed / tempo", "81h set speed xx below 20h, 95h set tempo xx from 20h (F00 reported)"},
};

// Indexed by the finetune nibble; entries 8 to 15 lie below entry 0's rate, so those nibbles lower
// the pitch.
constexpr std::array<std::uint16_t, 16> kFinetuneRates = {8368, 8427, 8486, 8547, 8609, 8671, 8735, 8799,
                                                           7897, 7958, 8012, 8075, 8130, 8186, 8252, 8309};

int channels_of(const char sig[4]) {
  if (!std::memcmp(sig, "M.K.", 4) || !std::memcmp(sig, "M!K!", 4) || !std::memcmp(sig, "FLT4", 4)) return 4;
  // Only the digits 4 to 8 before CHN are taken; 0 makes the caller reject the file.
  if (sig[0] >= '4' && sig[0] <= '8' && !std::memcmp(sig + 1, "CHN", 3)) return sig[0] - '0';
  return 0;
}

// Clamps, then keeps the two's-complement byte: -5 becomes 0xFB, 200 becomes 0x7F.
std::uint8_t signed_value(int v) { return static_cast<std::uint8_t>(std::clamp(v, -128, 127)); }

// The slide of Axy, 5xy and 6xy: up by x when x is set, else down by y.
std::uint8_t volume_slide(int param) {
  // Param 0x30 gives +3, 0x05 gives -5 (0xFB), and 0x35 gives +3 with y ignored.
  const int up = param >> 4, down = param & 15;
  return signed_value(up ? up : -down);
}

std::string hex_effect(int effect, int param) {
  static const char* digits = "0123456789ABCDEF";
  // Three hex digits, e.g. effect 0xE, param 0xC3 gives "EC3"; effect must be below 16 and param
  // below 256.
  return {digits[effect], digits[param >> 4], digits[param & 15]};
}

}  // namespace

std::span<const EffectMapping> effect_table() { return kEffects; }

std::string ConversionNote::to_string() const {
  std::string s;
  // A note with pattern -1 concerns the whole file and is just its text; otherwise it reads like
  // "pattern 3 (position 5), 4 times, first at row 10, channel 2: ...".
  if (pattern >= 0) {
    s = "pattern " + std::to_string(pattern);
    if (position >= 0) s += " (position " + std::to_string(position) + ")";
    else s += " (not in the order)";
    if (times > 1) s += ", " + std::to_string(times) + " times, first at";
    else if (row >= 0 || channel >= 0) s += ",";
    if (row >= 0) s += " row " + std::to_string(row);
    if (channel >= 0) s += (row >= 0 ? ", channel " : " channel ") + std::to_string(channel + 1);
    s += ": ";
  }
  return s + what;
}

// Only the low nibble of the finetune byte counts.
std::uint16_t finetune_rate_hz(int finetune_nibble) { return kFinetuneRates[static_cast<std::size_t>(finetune_nibble & 15)]; }

int period_to_note(int period) {
  if (period <= 0) return -1;
  // Period 428 is note 60; half the period, 214, is an octave up at 72. Results are clamped to
  // 0..126, and -1 marks a non-positive period.
  const int note = static_cast<int>(std::lround(60 - 12 * std::log2(period / 428.0)));
  return std::clamp(note, 0, 126);
}

Conversion convert_protracker(std::span<const std::uint8_t> mod) {
  const ByteReader in(mod);
  Conversion out;
  Song& song = out.song;
  char sig[4];
  // The signature is read first, so a file shorter than 1084 bytes is reported as not a ProTracker
  // module.
  const auto sig_bytes = in.bytes(kSignature, 4, "the header (not a ProTracker module)");
  std::memcpy(sig, sig_bytes.data(), 4);
  const int channels = channels_of(sig);
  if (channels == 0)
    throw FormatError("signature '" + std::string(sig, 4) + "' is not M.K., M!K!, FLT4 or 4CHN to 8CHN");
  song.channel_count = static_cast<std::uint8_t>(channels);
  for (int ch = 0; ch < channels; ++ch)
    song.panning[static_cast<std::size_t>(ch)] = (ch % 4 == 0 || ch % 4 == 3) ? -kAmigaPan : kAmigaPan;
  const auto title = in.bytes(0, 20, "the title");
  // The title ends at its first zero byte or after 20 bytes.
  song.title.assign(title.begin(), std::find(title.begin(), title.end(), 0));

  const int length = in.u8(kSongLength, "the song length");
  if (length < 1 || length > 128) throw FormatError("song length " + std::to_string(length) + " is not 1 to 128");
  int pattern_count = 0;
  // All 128 entries are scanned, not just the song length, because the highest pattern named
  // anywhere decides how many patterns the file stores and so where its samples begin.
  for (int i = 0; i < 128; ++i) {
    const int p = in.u8(kOrder + static_cast<std::size_t>(i), "the order");
    if (p >= 128) throw FormatError("order entry " + std::to_string(i) + " names pattern " + std::to_string(p) + ", beyond 127");
    pattern_count = std::max(pattern_count, p + 1);
  }
  for (int i = 0; i < length; ++i) song.order.push_back(in.u8(kOrder + static_cast<std::size_t>(i), "the order"));
  std::map<int, int> first_position;
  // Walking backwards lets the lowest position win for a pattern played more than once.
  for (int i = length - 1; i >= 0; --i) first_position[song.order[static_cast<std::size_t>(i)]] = i;

  const std::size_t pattern_bytes = 64 * 4 * static_cast<std::size_t>(channels);
  // Patterns must be complete; samples, by contrast, may be cut short.
  in.bytes(kPatterns, pattern_bytes * static_cast<std::size_t>(pattern_count), "the patterns");
  auto note_at = [&](int pattern, int row, int channel, std::string what) {
    const auto it = first_position.find(pattern);
    // A pattern the order never reaches gets position -1, printed as "not in the order".
    out.notes.push_back({it == first_position.end() ? -1 : it->second, pattern, row, channel, std::move(what)});
  };

  // Samples: signed 8-bit in the file, unsigned in the image.
  std::size_t sample_at = kPatterns + pattern_bytes * static_cast<std::size_t>(pattern_count);
  for (int s = 0; s < kSamples; ++s) {
    const std::size_t h = kSampleHeaders + kSampleHeaderBytes * static_cast<std::size_t>(s);
    Instrument ins;
    const auto name = in.bytes(h, 22, "a sample header");
    ins.text.assign(name.begin(), std::find(name.begin(), name.end(), 0));
    // Lengths, like the loop fields, are stored in words.
    const std::size_t length_bytes = 2u * in.u16be(h + 22, "a sample header");
    ins.c2_rate_hz = finetune_rate_hz(in.u8(h + 24, "a sample header"));
    // Volumes above 64 are capped.
    ins.volume = std::min<std::uint8_t>(in.u8(h + 25, "a sample header"), 64);
    const std::uint32_t loop_start = 2u * in.u16be(h + 26, "a sample header");
    const std::uint32_t loop_length = 2u * in.u16be(h + 28, "a sample header");
    // available() returns what the file holds; a shortfall is reported and conversion goes on.
    const auto data = in.available(sample_at, length_bytes);
    if (data.size() < length_bytes)
      out.notes.push_back({-1, -1, -1, -1, "sample " + std::to_string(s + 1) + " is cut short by the end of the file (" +
                                               std::to_string(data.size()) + " of " + std::to_string(length_bytes) + " bytes)"});
    // Advancing by the stored length, not by what was read, keeps later samples at their stored
    // places; past the end they come out empty and are reported too.
    sample_at += length_bytes;
    ins.sample.reserve(data.size());
    // XOR with 0x80 turns signed into unsigned: 0x80 (-128) becomes 0, silence 0x00 becomes 0x80.
    for (std::uint8_t b : data) ins.sample.push_back(static_cast<std::uint8_t>(b ^ 0x80));
    // A loop length of one word (2 bytes) is ProTracker's "no loop".
    const auto size = static_cast<std::uint32_t>(ins.sample.size());
    // A loop that starts beyond the data is dropped and one running past it is cut: start 100,
    // length 1000 on 600 bytes ends at 600.
    if (loop_length > 2 && loop_start < size) {
      ins.loop_start = loop_start;
      ins.loop_end = std::min(loop_start + loop_length, size);
    }
    song.instruments.push_back(std::move(ins));
  }

  // Patterns: cells of 4 bytes, sample number split over bytes 0 and 2.
  for (int p = 0; p < pattern_count; ++p) {
    Pattern pattern;
    pattern.name = std::to_string(p);
    for (int row = 0; row < 64; ++row)
      for (int ch = 0; ch < channels; ++ch) {
        const std::size_t at = kPatterns + pattern_bytes * static_cast<std::size_t>(p) +
                               4 * (static_cast<std::size_t>(row) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch));
        const auto c = in.bytes(at, 4, "a pattern");
        // The sample number's high nibble is in byte 0 and its low nibble in byte 2: bytes 0 =
        // 0x10 and 2 = 0x3C give sample 0x13 with effect C.
        const int sample = (c[0] & 0xF0) | (c[2] >> 4);
        const int period = (c[0] & 0x0F) << 8 | c[1];
        const int effect = c[2] & 0x0F;
        const int param = c[3];
        Cell& cell = pattern.at(ch, row);
        // Samples 1 to 31 are stored counted from 0; 0 means no sample.
        if (sample > kSamples) note_at(p, row, ch, "sample " + std::to_string(sample) + " does not exist; ignored");
        else if (sample > 0) cell.instrument = static_cast<std::uint8_t>(sample - 1);
        if (period > 0) cell.note = static_cast<std::uint8_t>(period_to_note(period));
        // Commands go at row 0 of the cell's own event list.
        auto command = [&](std::uint8_t code, std::uint8_t value) { cell.commands.push_back({0, code, value}); };
        auto unsupported = [&](const char* name) { note_at(p, row, ch, "effect " + hex_effect(effect, param) + " (" + name + ") has no command; left out"); };
        const int x = param >> 4, y = param & 15;
        switch (effect) {
          // 000 is no effect at all.
          case 0x0: if (param) command(kArpeggio, static_cast<std::uint8_t>(param)); break;
          // Up is a negative slide: 1FF would be -255 and is clamped to -128, hence the report;
          // 2xx clamps at +127.
          case 0x1: command(kPitchSlide, signed_value(-param)); if (param > 128) note_at(p, row, ch, "effect " + hex_effect(effect, param) + ": slide limited to 128"); break;
          case 0x2: command(kPitchSlide, signed_value(param)); if (param > 127) note_at(p, row, ch, "effect " + hex_effect(effect, param) + ": slide limited to 127"); break;
          case 0x3: command(kTonePortamento, static_cast<std::uint8_t>(param)); break;
          case 0x4: command(kVibrato, static_cast<std::uint8_t>(param)); break;
          case 0x5: command(kPortamentoVolumeSlide, volume_slide(param)); break;
          case 0x6: command(kVibratoVolumeSlide, volume_slide(param)); break;
          case 0x7: command(kTremolo, static_cast<std::uint8_t>(param)); break;
          // 800 gives -64, clamped to -63; 880 gives 0; 8FF gives 63.
          case 0x8: command(kSetPanning, signed_value(std::clamp((param - 128) / 2, -63, 63))); break;
          case 0x9: command(kSampleOffset, static_cast<std::uint8_t>(param)); break;
          // A00 is left out; 500 and 600 still emit a zero slide with their portamento or vibrato.
          case 0xA: if (param) command(kVolumeSlide, volume_slide(param)); break;
          case 0xB: command(kPositionJump, static_cast<std::uint8_t>(param)); break;
          case 0xC:
            // With a note the volume rides on the note; without one it becomes a set-volume
            // command. Both stop at 64.
            if (cell.note) cell.volume = static_cast<std::uint8_t>(std::min(param, 64));
            else command(kSetVolume, static_cast<std::uint8_t>(std::min(param, 64)));
            break;
          case 0xD:
            command(kPatternBreak, 0);
            // The parameter is read as two decimal digits: D32 names row 32.
            if (param) note_at(p, row, ch, "effect " + hex_effect(effect, param) + ": the break goes to row 0, not row " + std::to_string(x * 10 + y));
            break;
          case 0xE:
            switch (x) {
              case 0x0: unsupported("filter"); break;
              case 0x1: if (y) command(kFinePitchSlide, signed_value(-y)); break;
              case 0x2: if (y) command(kFinePitchSlide, signed_value(y)); break;
              case 0x3: unsupported("glissando"); break;
              case 0x4: unsupported("vibrato waveform"); break;
              case 0x5: unsupported("set finetune"); break;
              case 0x6: unsupported("pattern loop"); break;
              case 0x7: unsupported("tremolo waveform"); break;
              case 0x8: unsupported("coarse panning"); break;
              case 0x9: if (y) command(kRetrigger, static_cast<std::uint8_t>(y)); break;
              case 0xA: if (y) command(kFineVolumeSlide, signed_value(y)); break;
              case 0xB: if (y) command(kFineVolumeSlide, signed_value(-y)); break;
              // EC0 is kept as a command, unlike the other E effects with x = 0.
              case 0xC: command(kNoteCut, static_cast<std::uint8_t>(y)); break;
              case 0xD: if (y) command(kNoteDelay, static_cast<std::uint8_t>(y)); break;
              case 0xE:
                if (y) {
                  command(kPatternDelay, static_cast<std::uint8_t>(y));
                  note_at(p, row, ch, "effect EEx: pattern delay is kept as 98h, which players following AMP ignore");
                }
                break;
              case 0xF: unsupported("invert loop"); break;
            }
            break;
          case 0xF:
            if (param == 0) note_at(p, row, ch, "effect F00 (stop the song) has no command; left out");
            else command(param < 0x20 ? kSetSpeed : kSetTempo, static_cast<std::uint8_t>(param));
            break;
        }
        // A sample number sets the sample's volume. Said on the note (or by
        // 83h without one), the GUS kit's player, whose set-instrument keeps
        // the channel's volume, hears it as well as the DSMI one.
        if (cell.instrument && cell.volume == kKeepVolume && *cell.instrument < song.instruments.size()) {
          const std::uint8_t volume = song.instruments[*cell.instrument].volume;
          const bool sets_volume = std::any_of(cell.commands.begin(), cell.commands.end(),
                                               [](const Event& e) { return e.code == kSetVolume; });
          // Without a note, a set-volume command is added only when Cxx has not already made one,
          // so the explicit volume wins.
          if (cell.note) cell.volume = volume;
          else if (!sets_volume) command(kSetVolume, volume);
        }
      }
    song.patterns.push_back(std::move(pattern));
  }
  // One line per note and pattern: a module that delays every other row
  // should not bury the other notes under a line per row and channel.
  std::vector<ConversionNote> merged;
  for (ConversionNote& n : out.notes) {
    // Notes with pattern -1 never merge; the first of a group stays, so its row and channel are
    // the first occurrence that "first at" refers to.
    auto same = std::find_if(merged.begin(), merged.end(), [&](const ConversionNote& m) {
      return n.pattern >= 0 && m.pattern == n.pattern && m.what == n.what;
    });
    if (same != merged.end()) ++same->times;
    else merged.push_back(std::move(n));
  }
  out.notes = std::move(merged);
  return out;
}

}  // namespace kelvo::modimage
