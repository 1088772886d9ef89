/*
 * Plays a relocated module on a GF1 card, one song tick for each call to GusPlayer::tick. Gf1Ports
 * selects a voice at port+102h and a register at +103h, then moves data through +104h/+105h and
 * DRAM bytes through +107h. set_module reads the module header and start resets every channel at
 * position 0. On the first tick of a row its events are read, and on every tick the effects are
 * applied and each channel's pan, pitch and volume are written to its voice. advance_row steps
 * through rows and positions and wraps to position 0 after the last. Module reads through u8
 * return 0 outside the module.
 */
#include "kit/gus_player.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kelvo::kit {

namespace {
// A position record is a 2-byte row count followed by one 4-byte track pointer per channel.
constexpr std::uint32_t kInstrumentBytes = 65, kPositionBytes = 66;
// update_voice divides by this rate to turn a playback rate into the voice's frequency value.
constexpr std::uint32_t kOutputRateHz = 44100;  // 14 active voices
constexpr std::uint8_t kVoiceStop = 0x03, kVoiceLoop = 0x08;
// Half a sine wave in 32 steps with a peak of 255; vibrato and tremolo take the sign from bit 5 of
// their position.
constexpr std::array<int, 32> kSine = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                       224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                       212, 197, 180, 161, 141, 120, 97,  74,  49,  24};
// Example: FEh gives -2.
int signed_byte(std::uint8_t v) { return v < 0x80 ? v : v - 256; }
int clamp_period(int p) { return std::clamp<int>(p, GusPlayer::kMinPeriod, GusPlayer::kMaxPeriod); }
}  // namespace

// --- the card's ports ------------------------------------------------------------

void Gf1Ports::select_voice(int voice) { m_.out8(std::uint16_t(port_ + 0x102), std::uint8_t(voice)); }

// The register number goes to +103h and the byte value to +105h.
void Gf1Ports::write8(std::uint8_t reg, std::uint8_t value) {
  m_.out8(std::uint16_t(port_ + 0x103), reg);
  m_.out8(std::uint16_t(port_ + 0x105), value);
}

void Gf1Ports::write16(std::uint8_t reg, std::uint16_t value) {
  m_.out8(std::uint16_t(port_ + 0x103), reg);
  m_.out16(std::uint16_t(port_ + 0x104), value);
}

std::uint8_t Gf1Ports::read8(std::uint8_t reg) {
  m_.out8(std::uint16_t(port_ + 0x103), reg);
  return m_.in8(std::uint16_t(port_ + 0x105));
}

std::uint16_t Gf1Ports::read16(std::uint8_t reg) {
  m_.out8(std::uint16_t(port_ + 0x103), reg);
  // The low byte is read from +104h and the high byte from +105h.
  return std::uint16_t(m_.in8(std::uint16_t(port_ + 0x104)) | (m_.in8(std::uint16_t(port_ + 0x105)) << 8));
}

void Gf1Ports::write_address(std::uint8_t high_reg, std::uint32_t address) {
  // A 20-bit address is split into two registers: bits 7..19 go to the high register and bits 0..6
  // go to bits 9..15 of the next one. For example, 12345h gives 246h and 8A00h.
  write16(high_reg, std::uint16_t((address >> 7) & 0x1FFF));
  write16(std::uint8_t(high_reg + 1), std::uint16_t((address & 0x7F) << 9));
}

std::uint32_t Gf1Ports::read_address(std::uint8_t high_reg) {
  // Reads use the register number with bit 7 set, and the two halves are put back together in the
  // same way that write_address split them.
  const std::uint32_t high = read16(std::uint8_t(high_reg | 0x80)), low = read16(std::uint8_t((high_reg + 1) | 0x80));
  return ((high & 0x1FFF) << 7) | (low >> 9);
}

void Gf1Ports::poke(std::uint32_t address, std::uint8_t value) {
  // Bits 0..15 of the DRAM address go to 43h and bits 16..19 to 44h, so only 1 MB can be reached.
  write16(0x43, std::uint16_t(address));
  write8(0x44, std::uint8_t((address >> 16) & 0x0F));
  m_.out8(std::uint16_t(port_ + 0x107), value);
}

std::uint8_t Gf1Ports::peek(std::uint32_t address) {
  write16(0x43, std::uint16_t(address));
  write8(0x44, std::uint8_t((address >> 16) & 0x0F));
  return m_.in8(std::uint16_t(port_ + 0x107));
}

// Mix control is the card's base port itself.
void Gf1Ports::mix_control(std::uint8_t value) { m_.out8(port_, value); }

// --- tables ---------------------------------------------------------------------------

std::uint8_t GusPlayer::nearest_finetune(std::uint16_t rate_hz) {
  // The comparison is strict, so a tie keeps the lower index.
  std::uint8_t best = 0;
  for (std::uint8_t i = 1; i < kFinetuneRates.size(); ++i)
    if (std::abs(int(kFinetuneRates[i]) - rate_hz) < std::abs(int(kFinetuneRates[best]) - rate_hz)) best = i;
  return best;
}

std::uint16_t GusPlayer::note_period(int note) {
  // Note 60 gives 428, 72 gives 214 and 48 gives 856; strike accepts notes 36 (1712) to 95 (57).
  return std::uint16_t(std::lround(428.0 * std::pow(2.0, -(note - 60) / 12.0)));
}

std::uint16_t GusPlayer::log_volume(std::uint32_t level) {
  if (level == 0) return 0;
  // Full level gives half the card's full scale per voice: eight voices
  // keep some headroom before the card clips.
  const std::uint32_t gain = std::min<std::uint32_t>(level, 4096) * 8;  // of 65536
  // The exponent is the largest e with 2^e <= gain, and the mantissa is the excess over 2^e in
  // 1/256 steps. For example, level 3 gives gain 24, e = 4 and mantissa 128, so 0480h; level 4096
  // gives 0F00h.
  std::uint32_t exponent = 15;
  while (exponent > 0 && (256u << exponent) >> 8 > gain) --exponent;
  const std::uint32_t mantissa = std::min<std::uint32_t>(((gain << 8) >> exponent) - 256, 255);
  return std::uint16_t((exponent << 8) | mantissa);
}

// --- the player ------------------------------------------------------------------------

GusPlayer::GusPlayer(Machine& machine, Gf1Ports& card) : m_(machine), card_(card) {}

// Bytes outside the module read as 0, so u16 and u32 near the end include zero bytes.
std::uint8_t GusPlayer::u8(std::uint32_t o) const { return in_module(o, 1) ? m_.memory().ram(base_ + o, 1)[0] : 0; }
std::uint16_t GusPlayer::u16(std::uint32_t o) const { return std::uint16_t(u8(o) | (u8(o + 1) << 8)); }
std::uint32_t GusPlayer::u32(std::uint32_t o) const { return u16(o) | (std::uint32_t(u16(o + 2)) << 16); }

bool GusPlayer::pointer(std::uint32_t at, std::uint32_t* offset) const {
  if (!in_module(at, 4)) return false;
  const std::uint16_t off = u16(at), seg = u16(at + 2);
  // A null far pointer counts as absent.
  if (seg == 0 && off == 0) return false;
  // Example: 1234h:0010h is 12350h, which must lie in [base_, base_ + extent_).
  const std::uint32_t linear = (std::uint32_t(seg) << 4) + off;
  if (linear < base_ || linear - base_ >= extent_) return false;
  *offset = linear - base_;
  return true;
}

void GusPlayer::set_module(std::uint32_t base, std::uint32_t extent) {
  base_ = base;
  // The extent is clipped so that the module never reaches beyond emulated memory.
  extent_ = std::min(extent, Memory::kSize - std::min(base, Memory::kSize));
  // Header: channels at 29h (capped at kMaxChannels), instruments at 3Ah/3Bh, positions at
  // 3Fh/40h, tempo at 4Ah and speed at 4Bh; a zero tempo or speed defaults to 125 or 6.
  channel_count_ = std::min<int>(u8(0x29), kMaxChannels);
  instrument_count_ = u8(0x3A);
  position_count_ = u8(0x3F);
  // An unresolved table pointer sets its count to 0, so later lookups find nothing.
  if (!pointer(0x3B, &instruments_)) instrument_count_ = 0;
  if (!pointer(0x40, &positions_)) position_count_ = 0;
  start_tempo_ = u8(0x4A) ? u8(0x4A) : 125;
  start_speed_ = u8(0x4B) ? u8(0x4B) : 6;
}

void GusPlayer::start() {
  // All kMaxChannels channels are reset, not only the module's; the pan repeats every 8 channels,
  // so channel 9 gets entry 1.
  for (int c = 0; c < kMaxChannels; ++c) {
    ch_[std::size_t(c)] = Channel{};
    ch_[std::size_t(c)].pan = pan_table_[std::size_t(c % 8)];
    silence(c);
  }
  tempo_ = start_tempo_;
  speed_ = start_speed_;
  tick_ = 0;
  row_repeats_ = 0;
  repeating_ = false;
  break_pending_ = jump_pending_ = false;
  // A module with no positions never plays, and tick then returns false at once.
  playing_ = position_count_ > 0;
  if (playing_) start_position(0);
}

void GusPlayer::stop() {
  playing_ = false;
  for (int c = 0; c < kMaxChannels; ++c) silence(c);
}

void GusPlayer::set_master_volume(std::uint16_t volume) {
  if (volume > 64) return;
  master_volume_ = volume;
  for (int c = 0; c < channel_count_; ++c) update_voice(c);
}

void GusPlayer::silence(int c) {
  card_.select_voice(c);
  card_.write8(0x00, kVoiceStop);
  card_.write16(0x09, 0);
  ch_[std::size_t(c)].sounding = false;
}

void GusPlayer::start_position(std::uint16_t position) {
  position_ = position;
  row_ = 0;
  const std::uint32_t record = positions_ + kPositionBytes * position;
  const bool ok = in_module(record, kPositionBytes);
  // A position record outside the module gives 64 rows in which no channel has a track.
  rows_ = ok ? u16(record) : 64;
  for (int c = 0; c < channel_count_; ++c) {
    Channel& ch = ch_[std::size_t(c)];
    std::uint32_t track = 0;
    ch.has_track = ok && pointer(record + 2 + 4 * std::uint32_t(c), &track);
    // Each track event is 3 bytes (row, code, value), and reading starts 3 bytes into the track.
    ch.next_event = track + 3;
  }
}

void GusPlayer::select_instrument(int c, std::uint8_t number) {
  Channel& ch = ch_[std::size_t(c)];
  // An out-of-range number leaves the channel's current instrument in place.
  if (number >= instrument_count_) return;
  const std::uint32_t rec = instruments_ + kInstrumentBytes * number;
  if (!in_module(rec, kInstrumentBytes)) return;
  // The load has rewritten the record: card addresses, and the length is
  // the address of the last byte. The channel's volume stays.
  const std::uint32_t length = u32(rec + 0x32);
  ch.has_instrument = true;
  ch.empty = length == 0;
  ch.start = u32(rec + 0x2E);
  ch.last = length;
  // The load marks a looped instrument with kind 8.
  ch.looped = u8(rec + 0x00) == 8;
  ch.loop_start = u32(rec + 0x39);
  ch.loop_end = u32(rec + 0x3D);
  ch.finetune = nearest_finetune(u16(rec + 0x36));
}

void GusPlayer::strike(int c, std::uint8_t note, std::uint8_t volume) {
  Channel& ch = ch_[std::size_t(c)];
  // Notes outside 36 to 95 are not in the player's tables.
  if (note < 36 || note > 95) return;
  ch.note = note;
  ch.period = note_period(note);
  // Volume FFh keeps the channel's volume; any other value is capped at 64.
  if (volume != 0xFF) ch.volume = std::min<int>(volume, 64);
  ch.vib_pos = ch.trem_pos = 0;
  if (!ch.has_instrument || ch.empty) {
    silence(c);
    return;
  }
  // A 90h offset moves the start, for example v = 2 starts 512 bytes in; past the end, a one-shot
  // is silenced and a loop restarts at its loop start.
  std::uint32_t from = ch.start + ch.offset;
  const std::uint32_t end = ch.looped ? ch.loop_end : ch.last;
  if (from >= end) {
    if (!ch.looped) return silence(c);
    from = ch.loop_start;
  }
  card_.select_voice(c);
  // The voice stays stopped while its start (02h), end (04h) and current (0Ah) addresses are
  // written, and is only set running at the end, as a loop or a one-shot.
  card_.write8(0x00, kVoiceStop);
  card_.write_address(0x02, ch.looped ? ch.loop_start : ch.start);
  card_.write_address(0x04, end);
  card_.write_address(0x0A, from);
  ch.sounding = true;
  update_voice(c);
  card_.select_voice(c);
  card_.write8(0x00, ch.looped ? kVoiceLoop : 0x00);
}

void GusPlayer::update_voice(int c) {
  Channel& ch = ch_[std::size_t(c)];
  card_.select_voice(c);
  card_.write8(0x0C, ch.pan);
  // out_period is 0 until effects has run, so the base period is used.
  const int period = ch.out_period ? ch.out_period : ch.period;
  if (period > 0) {
    // Period 428 plays at the finetune rate and 214 at twice that rate. The frequency value is
    // rate × 1024 / 44100, rounded, made even and capped at FFFEh; for example, 22050 Hz gives
    // 512.
    const std::uint32_t rate_hz = std::uint32_t(kFinetuneRates[ch.finetune]) * 428u / std::uint32_t(period);
    card_.write16(0x01, std::uint16_t(std::min<std::uint32_t>((rate_hz * 1024 + kOutputRateHz / 2) / kOutputRateHz, 0xFFFE) & 0xFFFE));
  }
  // Channel volume (0..64) times master volume (0..64) gives a level of 0..4096; a voice that is
  // not sounding gets 0.
  const int volume = ch.sounding ? ch.out_volume : 0;
  card_.write16(0x09, std::uint16_t(log_volume(std::uint32_t(volume) * master_volume_) << 4));
}

void GusPlayer::run_event(int c, std::uint8_t code, std::uint8_t v) {
  Channel& ch = ch_[std::size_t(c)];
  // Codes below 80h are notes, with the value as their volume; read_row decides when they are
  // struck.
  if (code < 0x80) {
    ch.note_pending = true;
    ch.pending_note = code;
    ch.pending_volume = v;
    return;
  }
  const int sv = signed_byte(v);
  switch (code) {
    case 0x80: select_instrument(c, v); break;
    case 0x81: if (v) speed_ = v; break;
    case 0x82: ch.volume_slide = sv; break;
    case 0x83: ch.volume = std::min<int>(v, 64); break;
    case 0x84: ch.pitch_slide = sv; break;
    case 0x86: {
      if (v) ch.porta_speed = v;
      ch.porta_on = true;
      // The note that follows in the row becomes the target, unstruck.
      if (in_module(ch.next_event, 3) && u8(ch.next_event) == row_ && u8(ch.next_event + 1) < 0x80) {
        const std::uint8_t note = u8(ch.next_event + 1), volume = u8(ch.next_event + 2);
        ch.next_event += 3;
        if (note >= 36 && note <= 95) ch.porta_target = note_period(note), ch.note = note;
        if (volume != 0xFF) ch.volume = std::min<int>(volume, 64);
      }
      break;
    }
    case 0x87:
      // A zero nibble keeps the earlier speed or depth.
      if (v >> 4) ch.trem_speed = std::uint8_t(v >> 4);
      if (v & 0x0F) ch.trem_depth = std::uint8_t(v & 0x0F);
      ch.tremolo_on = true;
      break;
    case 0x88: ch.arpeggio = v; break;
    case 0x89:
      if (v >> 4) ch.vib_speed = std::uint8_t(v >> 4);
      if (v & 0x0F) ch.vib_depth = std::uint8_t(v & 0x0F);
      ch.vibrato_on = true;
      break;
    case 0x8A: ch.porta_on = true; ch.volume_slide = sv; break;
    case 0x8B: ch.vibrato_on = true; ch.volume_slide = sv; break;
    case 0x8C: break_pending_ = true; break;
    case 0x8D:
      // Always made; a position beyond the song wraps to 0 (advance_row).
      jump_pending_ = true;
      jump_to_ = v;
      break;
    case 0x8F: ch.retrigger = v; break;
    // The offset is in 256-byte steps and is cleared by read_row on every row.
    case 0x90: ch.offset = std::uint32_t(v) * 256; break;
    case 0x91: ch.volume = std::clamp(ch.volume + sv, 0, 64); break;
    case 0x92: ch.finetune = v & 0x0F; break;
    case 0x93: ch.delay_tick = v; break;  // 0: no delay
    case 0x94: ch.cut_tick = v; break;  // 0: the row's note is not struck
    // Values below 32 are ignored; tick reports the change through its result.
    case 0x95: if (v >= 32) set_tempo(v); break;
    case 0x96: if (ch.period) ch.period = clamp_period(ch.period + sv); break;
    // For example, sv 0 gives pan 7, 64 gives 15 and -60 gives 0.
    case 0x97: ch.pan = std::uint8_t(std::clamp((sv + 60) / 8, 0, 15)); break;
    case 0x98: row_repeats_ = v; break;
    default: break;  // 85h, 8Eh and the unused codes
  }
}

void GusPlayer::read_row() {
  for (int c = 0; c < channel_count_; ++c) {
    Channel& ch = ch_[std::size_t(c)];
    // Effects that last one row are cleared here; volume, period, pan and the vibrato and tremolo
    // speeds carry over.
    ch.volume_slide = ch.pitch_slide = 0;
    ch.porta_on = ch.vibrato_on = ch.tremolo_on = false;
    ch.arpeggio = ch.retrigger = 0;
    ch.cut_tick = ch.delay_tick = -1;
    ch.note_pending = false;
    ch.offset = 0;
    // Only the events whose row is this one.
    while (ch.has_track && in_module(ch.next_event, 3) && u8(ch.next_event) == row_) {
      const std::uint8_t code = u8(ch.next_event + 1), value = u8(ch.next_event + 2);
      ch.next_event += 3;
      run_event(c, code, value);
    }
    // A track ends when its next event lies outside the module or has row FFh.
    if (ch.has_track && (!in_module(ch.next_event, 3) || u8(ch.next_event) == 0xFF)) ch.has_track = false;
    // A 94h 0 drops the row's note; otherwise it sounds now or after its delay.
    if (ch.cut_tick == 0) ch.note_pending = false;
    // delay_tick -1 (no 93h) or 0 strikes now; a positive delay is struck by effects on that tick.
    if (ch.note_pending && ch.delay_tick <= 0) {
      ch.note_pending = false;
      strike(c, ch.pending_note, ch.pending_volume);
    }
  }
}

void GusPlayer::effects(int c) {
  Channel& ch = ch_[std::size_t(c)];
  const int t = tick_;
  // Slides run only from tick 1 onwards, so at speed 6 a volume slide is applied five times per
  // row.
  if (t > 0) {
    ch.volume = std::clamp(ch.volume + ch.volume_slide, 0, 64);
    if (ch.pitch_slide && ch.period) ch.period = clamp_period(ch.period + ch.pitch_slide);
    if (ch.porta_on && ch.porta_target && ch.period) {
      // Portamento moves towards the target by porta_speed and stops on it without overshooting.
      if (ch.period < ch.porta_target) ch.period = std::min(ch.period + ch.porta_speed, ch.porta_target);
      else ch.period = std::max(ch.period - ch.porta_speed, ch.porta_target);
    }
    // For example, retrigger 3 at speed 6 restrikes on tick 3.
    if (ch.retrigger && t % ch.retrigger == 0) strike(c, ch.note, 0xFF);
    if (ch.cut_tick == t) ch.volume = 0;
    if (ch.note_pending && ch.delay_tick == t) {
      ch.note_pending = false;
      strike(c, ch.pending_note, ch.pending_volume);
    }
  }
  // Arpeggio, vibrato and tremolo change only out_period and out_volume; the base period and
  // volume are kept.
  ch.out_period = ch.period;
  ch.out_volume = ch.volume;
  if (ch.arpeggio && ch.period) {
    // The ticks cycle through 0, the high nibble and the low nibble in semitones; 47h at period
    // 428 gives 428, 340, 286.
    const int step = t % 3 == 0 ? 0 : t % 3 == 1 ? ch.arpeggio >> 4 : ch.arpeggio & 0x0F;
    ch.out_period = clamp_period(int(std::lround(ch.period * std::pow(2.0, -step / 12.0))));
  }
  if (ch.vibrato_on && t > 0 && ch.period) {
    // For example, depth 4 at position 16 gives 255 × 4 / 128 = 7; bit 5 flips the sign and a full
    // cycle takes 64 steps.
    const int delta = kSine[ch.vib_pos & 31] * ch.vib_depth / 128;
    ch.out_period = clamp_period(ch.out_period + (ch.vib_pos & 32 ? -delta : delta));
    ch.vib_pos = std::uint8_t((ch.vib_pos + ch.vib_speed) & 63);
  }
  if (ch.tremolo_on && t > 0) {
    // The divisor is 64 here, so depth 4 at position 16 changes the volume by 15.
    const int delta = kSine[ch.trem_pos & 31] * ch.trem_depth / 64;
    ch.out_volume = std::clamp(ch.volume + (ch.trem_pos & 32 ? -delta : delta), 0, 64);
    ch.trem_pos = std::uint8_t((ch.trem_pos + ch.trem_speed) & 63);
  }
}

// Only stored; tick returns true so that its caller can reprogram the timer.
void GusPlayer::set_tempo(std::uint16_t tempo) { tempo_ = tempo; }

void GusPlayer::advance_row() {
  // tick skips read_row while repeating_ is set, so the row's effects continue without its events.
  if (row_repeats_ > 0) {
    // 98h: the row again, its events already taken.
    --row_repeats_;
    repeating_ = true;
    return;
  }
  repeating_ = false;
  // A break goes to row 0 of the next position, and a jump to jump_to_; a target at or beyond the
  // position count wraps.
  if (jump_pending_ || break_pending_) {
    const std::uint16_t next = jump_pending_ ? jump_to_ : std::uint16_t(position_ + 1);
    jump_pending_ = break_pending_ = false;
    if (next >= position_count_) return wrap();
    return start_position(next);
  }
  // Otherwise the next row; after the last row comes the next position, and after the last
  // position a wrap.
  if (++row_ < rows_) return;
  if (position_ + 1 >= position_count_) return wrap();
  start_position(std::uint16_t(position_ + 1));
}

void GusPlayer::wrap() {
  // Unlike the DSMI player, the song starts over from a clean slate.
  for (int c = 0; c < kMaxChannels; ++c) silence(c);
  // Speed and tempo return to 6 and 125, not to the header's start values.
  speed_ = 6;
  tempo_ = 125;
  start_position(0);
}

bool GusPlayer::tick() {
  if (!playing_) return false;
  // The result tells the caller whether this tick changed the tempo (95h or a wrap).
  const std::uint16_t tempo_before = tempo_;
  // Events are read only on a row's first tick, and not while the row repeats.
  if (tick_ == 0 && !repeating_) read_row();
  for (int c = 0; c < channel_count_; ++c) {
    effects(c);
    update_voice(c);
  }
  emit_trace();
  // A row lasts speed_ ticks; at speed 6 it lasts six calls.
  if (++tick_ >= speed_) {
    tick_ = 0;
    advance_row();
  }
  return tempo_ != tempo_before;
}

void GusPlayer::emit_trace() {
  // The trace is built only when a callback is set.
  if (!on_tick) return;
  TickTrace t;
  t.position = position_;
  t.row = row_;
  t.tick = tick_;
  for (int c = 0; c < channel_count_; ++c) {
    const Channel& ch = ch_[std::size_t(c)];
    ChannelTrace tr;
    // The traced period is out_period times 16.
    tr.period16 = std::uint32_t(ch.out_period) * 16;
    tr.volume = std::uint8_t(ch.out_volume);
    tr.panning = std::int8_t(ch.pan);
    card_.select_voice(c);
    // Bit 0 of the voice control, read through register 80h, is set while the voice is stopped.
    const bool running = (card_.read8(0x80) & 0x01) == 0;
    tr.sounding = ch.sounding && running;
    const std::uint32_t at = card_.read_address(0x0A);
    // The position is given relative to the sample start; an address below the start gives 0.
    tr.sample_pos = at >= ch.start ? at - ch.start : 0;
    t.channels.push_back(tr);
  }
  on_tick(t);
}

}  // namespace kelvo::kit
