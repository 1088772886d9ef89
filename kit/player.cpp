/*
 * Plays a module image lying in emulated memory, reading its header, instrument records, position
 * records and per-channel tracks of row-stamped events in place through bounds-checked reads. poll
 * drives it: it fills the mixer's free frames and calls tick each time a tick's worth of frames is
 * mixed. A tick reads the row's events on its first tick, then works each channel's effects into
 * an output period and volume for the voice of the same number; after speed ticks next_row moves
 * on, following breaks, jumps and the loop flag. Each tick can be reported through on_tick.
 */
#include "kit/player.h"

#include <algorithm>
#include <cmath>

#include "formats/module_image_format.h"

namespace kelvo::kit {

namespace {

// ProTracker's vibrato and tremolo table: half a sine wave in 32 steps; the
// other half is the same with the sign turned (position bit 5).
constexpr std::array<std::uint8_t, 32> kSine{0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                             224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                             212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

// Periods are kept as period16: the constructor's table gives 6848 for note 60, where update_voice
// plays the sample at its c2 rate.
constexpr std::uint32_t kMinPeriod16 = 16;       // keeps the rate finite
constexpr std::uint32_t kMaxPeriod16 = 0xFFFFF;  // far below any audible rate
namespace mf = module_format;
namespace hdr = module_format::header;
namespace ins = module_format::instrument;
constexpr std::uint32_t kHeaderBytes = hdr::kBytes;
constexpr std::uint32_t kInstrumentBytes = ins::kBytes;
constexpr std::uint32_t kPositionBytes = mf::position::kBytes;
constexpr std::uint32_t kEventBytes = mf::track::kEventBytes;
constexpr std::uint16_t kRowsPerPosition = 64;
constexpr std::uint8_t kNoNote = 0xFF;

// 80h..FFh read as -128..-1.
int signed_byte(std::uint8_t v) { return std::int8_t(v); }

// Takes a 64-bit sum so slides below zero clamp to the minimum instead of wrapping.
std::uint32_t clamp_period(std::int64_t p) {
  return std::uint32_t(std::clamp<std::int64_t>(p, kMinPeriod16, kMaxPeriod16));
}

// n in decimal, right-aligned in `width` with `fill`.
std::string padded(std::uint32_t n, std::size_t width, char fill = '0') {
  std::string s = std::to_string(n);
  return s.size() < width ? std::string(width - s.size(), fill) + s : s;
}

std::string hex2(std::uint32_t n) {
  constexpr const char* kHex = "0123456789ABCDEF";
  return std::string{kHex[(n >> 4) & 0xF], kHex[n & 0xF]};
}

// Strings are built by appending: GCC 12 at -O3 warns falsely (-Wrestrict)
// on a literal + std::string temporary.
std::string signed_value(int n) {
  std::string s(n < 0 ? "-" : "+");
  s += std::to_string(n < 0 ? -n : n);
  return s;
}

std::string note_text(std::uint8_t note) {
  constexpr const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  // Note 49 gives "C#4": 49 % 12 = 1, 49 / 12 = 4.
  std::string s(kNames[note % 12]);
  s += std::to_string(note / 12);
  return s;
}

// The song notation's mnemonics: PVS and VVS show as their two parts.
std::string effects_text(const EffectsTrace& e) {
  std::string s;
  const auto add = [&s](const char* mnemonic, const std::string& value) {
    if (!s.empty()) s += ',';
    s += mnemonic;
    s += value;
  };
  // Only active effects show; vibrato and tremolo put speed in the high digit, so speed 4 depth 8
  // shows VIB48.
  if (e.arpeggio) add("ARP", hex2(e.arpeggio));
  if (e.portamento) add("POR", hex2(e.portamento_speed));
  if (e.vibrato) add("VIB", hex2(std::uint32_t(e.vibrato_speed) << 4 | e.vibrato_depth));
  if (e.tremolo) add("TRM", hex2(std::uint32_t(e.tremolo_speed) << 4 | e.tremolo_depth));
  if (e.volume_slide) add("VSL", signed_value(e.volume_slide));
  if (e.pitch_slide) add("PSL", signed_value(e.pitch_slide));
  if (e.extra_fine_slide) add("XPS", signed_value(e.extra_fine_slide));
  if (e.retrigger) add("RTG", hex2(e.retrigger));
  if (e.cut_tick >= 0) add("CUT", hex2(std::uint32_t(e.cut_tick)));
  if (e.delay_tick >= 0) add("DLY", hex2(std::uint32_t(e.delay_tick)));
  return s.empty() ? "-" : s;
}

}  // namespace

std::string TickTrace::text() const {
  std::string s = "pos ";
  s += padded(position, 2);
  s += " row ";
  s += padded(row, 2);
  s += " tick ";
  s += std::to_string(tick);
  s += " speed ";
  s += std::to_string(speed);
  s += " tempo ";
  s += std::to_string(tempo);
  for (const ChannelTrace& c : channels) {
    s += " | ";
    // "---" until first struck, "off" once the voice has stopped; instrument 0 means none, as
    // load_instrument stores the number plus one.
    s += !c.struck ? "---" : !c.sounding ? "off" : note_text(c.note);
    s += ' ';
    s += c.instrument ? padded(c.instrument, 2) : std::string("--");
    s += " v";
    s += padded(c.volume, 2);
    s += ' ';
    s += padded(c.period16, 5, ' ');
    s += ' ';
    s += effects_text(c.effects);
  }
  return s;
}

Player::Player(Machine& machine, Mixer& mixer) : m_(machine), mixer_(mixer) {
  // Each 12 notes halve the period: note 60 gives 6848, 72 gives 3424, 48 gives 13696.
  for (int n = 0; n < 128; ++n)
    periods_[std::size_t(n)] = std::uint32_t(std::lround(6848.0 * std::pow(2.0, -(n - 60) / 12.0)));
}

bool Player::in_module(std::uint32_t offset, std::uint32_t n) const {
  // Checks offset against the size first, so offset + n is never formed and cannot overflow.
  return offset <= mod_.size() && n <= mod_.size() - offset;
}

// Out-of-range bytes read as 0; wider values are built little-endian from these, each byte checked
// on its own.
std::uint8_t Player::u8(std::uint32_t o) const { return in_module(o, 1) ? mod_[o] : 0; }

std::uint16_t Player::u16(std::uint32_t o) const { return std::uint16_t(u8(o) | (u8(o + 1) << 8)); }

std::uint32_t Player::u32(std::uint32_t o) const { return std::uint32_t(u16(o)) | (std::uint32_t(u16(o + 2)) << 16); }

// Turns the packed far pointer stored at `at` into an offset within the image; null pointers and
// those landing outside are refused, leaving *offset unchanged.
bool Player::pointer(std::uint32_t at, std::uint32_t* offset) const {
  if (!in_module(at, 4)) return false;
  const FarPtr p = FarPtr::from_packed(u32(at));
  if (p.is_null()) return false;
  const std::uint32_t lin = p.linear();
  if (lin < base_linear_ || lin - base_linear_ >= mod_.size()) return false;
  *offset = lin - base_linear_;
  return true;
}

int Player::init(std::uint16_t options) {
  options_ = options;  // kept, never read
  if (mixer_.voice_count() < 4) mixer_.open_voices(4);
  tick_hz_ = 50;
  tempo_ = 125;
  initialised_ = true;
  return 0;
}

// Returns 1 before init, 2 when the header lies past memory, 3 when it does not fit or marks no
// module, 4 when there are no positions, 0 once playing. The image is viewed up to extent_bytes,
// cut at the end of memory.
int Player::play_module(FarPtr header, std::uint16_t flags, std::uint32_t extent_bytes) {
  if (!initialised_) return 1;
  playing_ = false;
  base_linear_ = header.linear();
  if (base_linear_ >= Memory::kSize) return 2;
  const std::uint32_t extent = std::min(extent_bytes, Memory::kSize - base_linear_);
  mod_ = m_.memory().ram(base_linear_, extent);
  if (!in_module(0, kHeaderBytes) || u8(hdr::kKind) == 0) return 3;  // kind 0: no module
  flags_ = flags;
  channel_count_ = std::min<int>(u8(hdr::kChannelCount), kMaxChannels);
  instrument_count_ = u8(hdr::kInstrumentCount);
  position_count_ = u8(hdr::kPositionCount);
  // A bad pointer makes its count 0, so no later lookup uses it.
  if (!pointer(hdr::kInstruments, &instruments_)) instrument_count_ = 0;
  if (!pointer(hdr::kPositions, &positions_)) position_count_ = 0;
  // Clearing tempo_ makes set_tempo recompute tick_hz_ even when the header's tempo equals the old
  // one.
  tempo_ = 0;
  set_tempo(u8(hdr::kTempo) ? u8(hdr::kTempo) : 125);
  speed_ = u8(hdr::kSpeed) ? u8(hdr::kSpeed) : 6;
  for (int c = 0; c < kMaxChannels; ++c) {
    ch_[std::size_t(c)] = Channel{};
    ch_[std::size_t(c)].panning = std::int8_t(std::clamp(signed_byte(u8(hdr::kPanning + std::uint32_t(c))), -63, 63));
  }
  // Only the voices open now take the header's panning; voices opened later
  // keep the mixer's default.
  for (int v = 0; v < mixer_.voice_count(); ++v) {
    mixer_.stop_voice(v);
    if (v < kMaxChannels) mixer_.voice(v).panning = ch_[std::size_t(v)].panning;
  }
  break_pending_ = jump_pending_ = false;
  tick_ = 0;
  // Nothing is owed, so the first poll ticks at once and plays row 0.
  frames_left_in_tick_ = 0;
  ticks_played_ = 0;
  if (position_count_ == 0) return 4;
  playing_ = true;
  start_position(0);
  return 0;
}

void Player::set_tempo(std::uint16_t tempo) {
  // Zero and the current tempo are ignored; the rate is tempo x 2 / 5 truncated: 125 gives 50 Hz,
  // 150 gives 60 Hz.
  if (tempo == 0 || tempo == tempo_) return;
  tempo_ = tempo;
  // Whole hertz, as the kit counts; tempos below 3 would stop the clock.
  tick_hz_ = std::max<std::uint32_t>(1, std::uint32_t(tempo) * 2 / 5);
}

// Truncated and at least 1: 44100 Hz at 50 Hz ticks gives 882 frames.
std::uint32_t Player::tick_frames() const { return std::max<std::uint32_t>(1, mixer_.rate_hz() / tick_hz_); }

std::uint32_t Player::note_period(int note) const { return periods_[std::size_t(std::clamp(note, 0, 127))]; }

void Player::start_position(std::uint16_t position) {
  position_ = position;
  row_ = 0;
  // A position record holds one track pointer per channel, and a track's events start after its
  // header. A channel without a valid track is silenced and reads nothing until the next position.
  const std::uint32_t record = positions_ + kPositionBytes * position;
  const bool record_ok = in_module(record, kPositionBytes);
  for (int c = 0; c < channel_count_; ++c) {
    Channel& ch = ch_[std::size_t(c)];
    std::uint32_t track = 0;
    ch.has_track = record_ok && pointer(record + mf::position::kTracks + mf::kPointerBytes * std::uint32_t(c), &track);
    ch.next_event = track + mf::track::kHeaderBytes;
    if (!ch.has_track && c < mixer_.voice_count()) mixer_.stop_voice(c);
  }
}

// Consumes the next event only when it lies on the same row and is a note, so read_row will not
// strike it; tone portamento and note delay take their note this way.
bool Player::take_following_note(int c, std::uint8_t row, std::uint8_t* note, std::uint8_t* volume) {
  Channel& ch = ch_[std::size_t(c)];
  if (!in_module(ch.next_event, kEventBytes)) return false;
  if (u8(ch.next_event) != row || u8(ch.next_event + 1) >= mf::kFirstCommand) return false;
  *note = u8(ch.next_event + 1);
  *volume = u8(ch.next_event + 2);
  ch.next_event += kEventBytes;
  return true;
}

void Player::load_instrument(int c, std::uint8_t number) {
  Channel& ch = ch_[std::size_t(c)];
  // `number` counts from 0; ch.instrument stores it plus one. The volume is taken even for an
  // empty instrument.
  if (number >= instrument_count_) return;
  const std::uint32_t rec = instruments_ + kInstrumentBytes * number;
  if (!in_module(rec, kInstrumentBytes)) return;
  ch.instrument = std::uint8_t(number + 1);
  ch.volume = std::min<int>(u8(rec + ins::kVolume), 64);
  const std::uint32_t length = u32(rec + ins::kLength);
  // An empty instrument leaves the previous sample in place.
  if (length == 0) return;
  Sample s;
  s.c2_rate_hz = u16(rec + ins::kC2Rate);
  std::uint32_t offset = 0;
  if (pointer(rec + ins::kSample, &offset)) {
    s.offset = offset;
    // The length is cut to the image's end; loop points pass on as stored, for the mixer to check.
    s.length = std::min<std::uint32_t>(length, std::uint32_t(mod_.size()) - offset);
    s.loop_start = u32(rec + ins::kLoopStart);
    s.loop_end = u32(rec + ins::kLoopEnd);
    s.valid = s.length > 0;
  }
  ch.sample = s;
}

// Sets period and volume from the note, restarts vibrato and tremolo phases and the sample from
// its start; a channel without a voice keeps only this state.
void Player::strike(int c, std::uint8_t note, std::uint8_t volume) {
  Channel& ch = ch_[std::size_t(c)];
  if (note != mf::kStrikeAgain) ch.note = note;  // the note already set, struck again
  ch.period16 = note_period(ch.note);
  if (volume != mf::kKeepVolume) ch.volume = std::min<int>(volume, 64);
  ch.vib_pos = ch.trem_pos = 0;
  ch.struck = true;
  if (c >= mixer_.voice_count()) return;
  if (ch.sample.valid) {
    mixer_.set_sample(c, base_linear_ + ch.sample.offset, ch.sample.length, ch.sample.loop_start, ch.sample.loop_end);
  } else {
    mixer_.stop_voice(c);  // damaged or never loaded: silence
  }
}

void Player::run_event(int c, std::uint8_t row, std::uint8_t code, std::uint8_t v) {
  Channel& ch = ch_[std::size_t(c)];
  // Codes below kFirstCommand are notes, the value being their volume.
  if (code < mf::kFirstCommand) {
    strike(c, code, v);
    return;
  }
  const int sv = signed_byte(v);
  switch (code) {
    case mf::kSetInstrument: load_instrument(c, v); break;
    case mf::kSetSpeed:
      if (v) speed_ = v;
      break;
    case mf::kVolumeSlide: ch.volume_slide = sv; break;
    case mf::kSetVolume: ch.volume = std::min<int>(v, 64); break;
    case mf::kPitchSlide: ch.pitch_slide = sv; break;
    case mf::kUnused85: break;
    case mf::kTonePortamento: {
      // Zero keeps the previous speed; without a following note the previous target stays.
      if (v) ch.porta_speed = v;
      ch.porta_on = true;
      std::uint8_t note = 0, volume = 0;
      // The note that follows in the row becomes the target, unstruck.
      if (take_following_note(c, row, &note, &volume)) {
        if (note != mf::kStrikeAgain) ch.note = note;
        ch.porta_target = note_period(ch.note);
        if (volume != mf::kKeepVolume) ch.volume = std::min<int>(volume, 64);
      }
      break;
    }
    case mf::kTremolo:
      if (v >> 4) ch.trem_speed = std::uint8_t(v >> 4);
      if (v & 0x0F) ch.trem_depth = std::uint8_t(v & 0x0F);
      ch.tremolo_on = true;
      break;
    case mf::kArpeggio: ch.arpeggio = v; break;
    case mf::kVibrato:
      if (v >> 4) ch.vib_speed = std::uint8_t(v >> 4);
      if (v & 0x0F) ch.vib_depth = std::uint8_t(v & 0x0F);
      ch.vibrato_on = true;
      break;
    case mf::kPortamentoVolumeSlide:
      ch.porta_on = true;
      ch.volume_slide = sv;
      break;
    case mf::kVibratoVolumeSlide:
      ch.vibrato_on = true;
      ch.volume_slide = sv;
      break;
    case mf::kPatternBreak: break_pending_ = true; break;
    case mf::kPositionJump:
      // A jump back (or to the same position) only with the loop flag.
      if (v > position_ || (flags_ & kLoop)) {
        jump_pending_ = true;
        jump_to_ = v;
      }
      break;
    case mf::kSyncMark: sync_mark_ = v; break;
    case mf::kRetrigger: ch.retrigger = v; break;
    case mf::kSampleOffset: {
      // In 256-byte units, zero reusing the last: 10h starts at byte 4096.
      if (v) ch.last_offset = v;
      std::uint32_t pos = std::uint32_t(ch.last_offset) * 256;
      // Beyond the end: the stored loop start, looped sample or not.
      if (pos >= ch.sample.length) pos = ch.sample.loop_start;
      if (c < mixer_.voice_count()) mixer_.set_position(c, pos);
      break;
    }
    // Fine slides act once, at row time, unlike the per-tick slides in effects_tick.
    case mf::kFineVolumeSlide: ch.volume = std::clamp(ch.volume + sv, 0, 64); break;
    case mf::kFinePitchSlide: ch.period16 = clamp_period(std::int64_t(ch.period16) + sv * 16); break;
    case mf::kNoteDelay: {
      // Zero acts as 1, since effects_tick only acts on ticks above 0; the same holds for note
      // cut.
      ch.delay_tick = v ? v : 1;
      ch.delayed_note = kNoNote;
      std::uint8_t note = 0, volume = 0;
      if (take_following_note(c, row, &note, &volume)) {
        ch.delayed_note = note;
        ch.delayed_volume = volume;
      }
      break;
    }
    case mf::kNoteCut: ch.cut_tick = v ? v : 1; break;
    case mf::kSetTempo: set_tempo(v); break;
    case mf::kExtraFinePitchSlide: ch.extra_fine_slide = sv; break;
    case mf::kSetPanning:
      ch.panning = std::int8_t(std::clamp(sv, -63, 63));
      if (c < mixer_.voice_count()) mixer_.voice(c).panning = ch.panning;
      break;
    default: break;  // kPatternDelay and above: not in this player's command set
  }
}

void Player::read_row() {
  for (int c = 0; c < channel_count_; ++c) {
    Channel& ch = ch_[std::size_t(c)];
    // Effects last one row: cleared here, set again by the row's events.
    ch.volume_slide = ch.pitch_slide = ch.extra_fine_slide = 0;
    ch.porta_on = ch.vibrato_on = ch.tremolo_on = false;
    ch.arpeggio = ch.retrigger = 0;
    ch.cut_tick = ch.delay_tick = -1;
    // Every event whose row is at most the current one, in stored order.
    while (ch.has_track) {
      if (!in_module(ch.next_event, kEventBytes)) {
        ch.has_track = false;
        break;
      }
      const std::uint8_t row = u8(ch.next_event);
      if (row == mf::track::kEndRow) {
        ch.has_track = false;
        break;
      }
      // Events are stored in row order, so the first later row ends this row's events; the end row
      // or running off the image ends the track for good.
      if (row > row_) break;
      const std::uint8_t code = u8(ch.next_event + 1);
      const std::uint8_t value = u8(ch.next_event + 2);
      ch.next_event += kEventBytes;
      run_event(c, row, code, value);
    }
  }
}

void Player::effects_tick(int c) {
  Channel& ch = ch_[std::size_t(c)];
  const int t = tick_;
  // Tick 0 is the row's own tick: slides, portamento, retrigger, cut and delay act only on later
  // ticks.
  if (t > 0) {
    ch.volume = std::clamp(ch.volume + ch.volume_slide, 0, 64);
    // Pitch slides move period16 by 16 per unit, extra fine slides by 1; a higher period plays
    // lower.
    if (ch.pitch_slide) ch.period16 = clamp_period(std::int64_t(ch.period16) + ch.pitch_slide * 16);
    if (ch.extra_fine_slide) ch.period16 = clamp_period(std::int64_t(ch.period16) + ch.extra_fine_slide);
    if (ch.porta_on && ch.porta_target) {
      // Steps toward the target without passing it: from 6848 to 6464 at speed 8 the period goes
      // 6720, 6592, 6464 and stays.
      const std::uint32_t step = ch.porta_speed * 16;
      if (ch.period16 < ch.porta_target) ch.period16 = std::min(ch.period16 + step, ch.porta_target);
      else if (ch.period16 > ch.porta_target) ch.period16 = ch.period16 - std::min(step, ch.period16 - ch.porta_target);
    }
    // With retrigger 3 at speed 6 the sample restarts only on tick 3, tick 0 being skipped.
    if (ch.retrigger && t % ch.retrigger == 0 && c < mixer_.voice_count() && ch.sample.valid) {
      mixer_.set_sample(c, base_linear_ + ch.sample.offset, ch.sample.length, ch.sample.loop_start, ch.sample.loop_end);
    }
    if (ch.cut_tick == t) ch.volume = 0;
    if (ch.delay_tick == t && ch.delayed_note != kNoNote) strike(c, ch.delayed_note, ch.delayed_volume);
  }
  // Arpeggio, vibrato and tremolo touch only the output values, so they never build up in period16
  // or volume.
  ch.out_period16 = ch.period16;
  ch.out_volume = ch.volume;
  if (ch.arpeggio && ch.period16) {
    // Ticks cycle through the note, then the high nibble's and low nibble's semitones above it:
    // 47h on note 60 plays note 60, 64, 67 periods in turn.
    const int step = t % 3 == 0 ? 0 : t % 3 == 1 ? ch.arpeggio >> 4 : ch.arpeggio & 0x0F;
    // The slid period keeps its ratio to the note's.
    ch.out_period16 = clamp_period(std::int64_t(ch.period16) * note_period(ch.note + step) / note_period(ch.note));
  }
  if (ch.vibrato_on && t > 0) {
    // vib_pos runs 0..63, bit 5 choosing the negative half; at the peak 255 with depth 4 the
    // period moves by 255 x 4 / 128 = 7, times 16.
    const int delta = kSine[ch.vib_pos & 31] * ch.vib_depth / 128;
    ch.out_period16 = clamp_period(std::int64_t(ch.out_period16) + (ch.vib_pos & 32 ? -delta : delta) * 16);
    ch.vib_pos = std::uint8_t((ch.vib_pos + ch.vib_speed) & 63);
  }
  if (ch.tremolo_on && t > 0) {
    // At the peak with depth 4 the volume moves by 255 x 4 / 64 = 15, clamped to 0..64.
    const int delta = kSine[ch.trem_pos & 31] * ch.trem_depth / 64;
    ch.out_volume = std::clamp(ch.volume + (ch.trem_pos & 32 ? -delta : delta), 0, 64);
    ch.trem_pos = std::uint8_t((ch.trem_pos + ch.trem_speed) & 63);
  }
}

void Player::update_voice(int c) {
  if (c >= mixer_.voice_count()) return;
  const Channel& ch = ch_[std::size_t(c)];
  Voice& v = mixer_.voice(c);
  v.volume = std::uint8_t(ch.out_volume);
  // The c2 rate scaled by 6848 over the period: 8363 Hz at 3424 plays at 16726 Hz; period 0 gives
  // rate 0. The rate is resent only when it changes or the voice has no step yet.
  const std::uint32_t rate =
      ch.out_period16 ? std::uint32_t(std::uint64_t(ch.sample.c2_rate_hz) * 6848 / ch.out_period16) : 0;
  if (rate != v.rate_hz || v.step == 0) mixer_.set_rate(c, rate);
}

void Player::next_row() {
  // A pending jump or break wins over the row count; a break goes to row 0 of the next position,
  // and a target past the last position falls through to the end handling.
  if (jump_pending_ || break_pending_) {
    const std::uint32_t target = jump_pending_ ? jump_to_ : position_ + 1u;
    jump_pending_ = break_pending_ = false;
    if (target < position_count_) {
      start_position(std::uint16_t(target));
      return;
    }
  } else if (++row_ < kRowsPerPosition) {
    return;
  } else if (position_ + 1u < position_count_) {
    start_position(std::uint16_t(position_ + 1));
    return;
  }
  // Past the last position: again from 0 with the loop flag, else the end.
  if (flags_ & kLoop) {
    start_position(0);
  } else {
    stop();
  }
}

void Player::emit_trace() {
  if (!on_tick) return;
  TickTrace t;
  t.position = position_;
  t.row = row_;
  t.tick = tick_;
  t.speed = speed_;
  t.tempo = tempo_;
  for (int c = 0; c < channel_count_; ++c) {
    const Channel& ch = ch_[std::size_t(c)];
    ChannelTrace ct;
    ct.period16 = ch.out_period16;
    ct.volume = std::uint8_t(ch.out_volume);
    // Channels beyond the open voices report the channel's panning and are never sounding.
    ct.panning = c < mixer_.voice_count() ? mixer_.voice(c).panning : ch.panning;
    ct.struck = ch.struck;
    ct.note = ch.note;
    ct.instrument = ch.instrument;
    EffectsTrace& e = ct.effects;
    e.volume_slide = ch.volume_slide;
    e.pitch_slide = ch.pitch_slide;
    e.extra_fine_slide = ch.extra_fine_slide;
    e.portamento = ch.porta_on;
    e.vibrato = ch.vibrato_on;
    e.tremolo = ch.tremolo_on;
    e.portamento_speed = ch.porta_speed;
    e.vibrato_speed = ch.vib_speed;
    e.vibrato_depth = ch.vib_depth;
    e.tremolo_speed = ch.trem_speed;
    e.tremolo_depth = ch.trem_depth;
    e.arpeggio = ch.arpeggio;
    e.retrigger = ch.retrigger;
    e.cut_tick = ch.cut_tick;
    e.delay_tick = ch.delay_tick;
    if (c < mixer_.voice_count()) {
      const Voice& v = mixer_.voice(c);
      ct.sample_pos = std::uint32_t(v.position >> 32);
      ct.sounding = v.playing;
    }
    t.channels.push_back(ct);
  }
  on_tick(t);
}

void Player::tick() {
  if (!playing_) return;
  if (tick_ == 0) read_row();
  for (int c = 0; c < channel_count_; ++c) {
    effects_tick(c);
    update_voice(c);
  }
  emit_trace();
  ++ticks_played_;
  // Each row lasts speed ticks: speed 6 at 50 Hz gives 8.33 rows a second.
  if (++tick_ >= speed_) {
    tick_ = 0;
    next_row();
  }
}

// frames_left_in_tick_ counts frames still to mix before the next tick. At 882 frames per tick,
// 100 owed and 2000 free: mix 100, tick, mix 882, tick, mix 882, tick, then mix the last 136 and
// owe 746.
void Player::poll() {
  if (in_poll_ || !initialised_ || !mixer_.is_open()) return;
  // A nested call returns at once; Leave clears the flag on every return.
  in_poll_ = true;
  struct Leave {
    bool& b;
    ~Leave() { b = false; }
  } leave{in_poll_};
  std::uint32_t free = mixer_.free_frames();
  if (free < frames_left_in_tick_) {
    // Short of a whole tick, only 64 free frames or more are mixed now; fewer wait for a later
    // poll.
    if (free >= 64) {
      mixer_.mix(free);
      frames_left_in_tick_ -= free;
    }
    return;
  }
  mixer_.mix(frames_left_in_tick_);
  free -= frames_left_in_tick_;
  tick();
  std::uint32_t t = tick_frames();
  // Strict: exactly t frames left are mixed and the next tick waits, owing 0, for the next poll.
  while (free > t) {
    mixer_.mix(t);
    free -= t;
    tick();
    t = tick_frames();
  }
  mixer_.mix(free);
  frames_left_in_tick_ = t - free;
}

void Player::stop() {
  // Silences every open voice but keeps the module's state.
  playing_ = false;
  for (int v = 0; v < mixer_.voice_count(); ++v) mixer_.stop_voice(v);
}

void Player::close() {
  stop();
  // play_module returns 1 until init runs again.
  initialised_ = false;
}

}  // namespace kelvo::kit
