// The kit's module player (AMP): plays a ModuleImage in place in conventional
// memory through its far pointers, one song tick at a time, on the mixer's
// voices. Every pointer and length it follows is checked against the module's
// extent: a damaged part plays as silence and nothing outside is read.
//
// Timing: poll() mixes up to the card's play position and runs a song tick
// at every tick boundary it crosses, so the song follows the card's sample
// clock, not the number of calls. The tick rate is tempo x 2 / 5 Hz, whole
// hertz.
//
// Where the format leaves a detail open the player follows ProTracker: the
// 32-step sine table, vibrato depth scaled by 1/128 and tremolo by 1/64 of
// the table value, vibrato and tremolo moving on the ticks after the first,
// arpeggio on every tick, retrigger on every tick that the count divides
// (the first tick excepted, whose note has just been struck).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kit/machine_names.h"
#include "kit/mixer.h"

namespace kelvo::kit {

// The effects a channel's row has running, with the values the ticks use
// (speeds and depths carried over from earlier rows included).
struct EffectsTrace {
  int volume_slide = 0, pitch_slide = 0, extra_fine_slide = 0;
  bool portamento = false, vibrato = false, tremolo = false;
  std::uint32_t portamento_speed = 0;
  std::uint8_t vibrato_speed = 0, vibrato_depth = 0;
  std::uint8_t tremolo_speed = 0, tremolo_depth = 0;
  std::uint8_t arpeggio = 0, retrigger = 0;
  int cut_tick = -1, delay_tick = -1;  // -1: none this row
};

// One channel as a tick left it.
struct ChannelTrace {
  std::uint32_t period16 = 0;  // period in sixteenths of an Amiga unit; 0 = no note yet
  std::uint8_t volume = 0;     // as sent to the voice, 0..64
  std::int8_t panning = 0;     // the voice's, -63..63
  std::uint32_t sample_pos = 0;  // byte position in the sample at the tick
  bool sounding = false;
  bool struck = false;          // a note has been struck on the channel
  std::uint8_t note = 0;        // the channel's note, 60 = C-5
  std::uint8_t instrument = 0;  // the last one set, 1 = the first; 0 = none yet
  EffectsTrace effects;
};

struct TickTrace {
  std::uint16_t position = 0;
  std::uint16_t row = 0;
  std::uint16_t tick = 0;  // 0 = the row's first tick
  std::uint16_t speed = 0;
  std::uint16_t tempo = 0;
  std::vector<ChannelTrace> channels;
  // The tick, then each channel as note, instrument, volume, period and
  // running effects, in the song notation's terms:
  //   pos 02 row 10 tick 1 speed 6 tempo 125 | C-5 01 v37  6848 - | off 02 v36  3424 - | ...
  //     ... | E-6 07 v33  2718 VIB34 | --- -- v00     0 -
  // "---": nothing struck yet; "off": struck, but the voice has stopped;
  // "-": no effect running. PVS and VVS show as POR or VIB with VSL.
  std::string text() const;
};

class Player {
 public:
  static constexpr int kMaxChannels = 16;
  static constexpr std::uint16_t kLoop = 1;  // play_module flag bit 0

  explicit Player(Machine& machine, Mixer& mixer);

  // --- kit operations --------------------------------------------------------
  int init(std::uint16_t options);
  // header: the relocated ModuleImage; extent_bytes: how far the module goes
  // from its header (pointers outside it are damage). 0 = refused.
  int play_module(FarPtr header, std::uint16_t flags, std::uint32_t extent_bytes);
  void poll();
  void stop();
  void close();

  // --- state ------------------------------------------------------------------
  bool playing() const { return playing_; }
  std::uint16_t position() const { return position_; }
  std::uint16_t row() const { return row_; }
  std::uint16_t tempo() const { return tempo_; }
  std::uint16_t speed() const { return speed_; }
  std::uint32_t tick_hz() const { return tick_hz_; }
  // Frames per tick at the mixer's rate.
  std::uint32_t tick_frames() const;
  std::uint8_t sync_mark() const { return sync_mark_; }
  std::uint64_t ticks_played() const { return ticks_played_; }
  int channel_count() const { return channel_count_; }
  // Frames still to mix before the next song tick.
  std::uint32_t frames_left_in_tick() const { return frames_left_in_tick_; }

  // Called after every song tick.
  std::function<void(const TickTrace&)> on_tick;

  // One song tick, without mixing (tests and the poll use it).
  void tick();

 private:
  struct Sample {
    std::uint32_t offset = 0, length = 0, loop_start = 0, loop_end = 0;
    std::uint16_t c2_rate_hz = 0;
    bool valid = false;
  };
  struct Channel {
    bool has_track = false;
    std::uint32_t next_event = 0;  // module offset
    Sample sample;
    std::uint8_t note = 60;
    std::uint8_t instrument = 0;  // 1-based, 0 = none yet
    bool struck = false;
    int volume = 0;
    std::uint32_t period16 = 0;
    std::int8_t panning = 0;
    // row effects
    int volume_slide = 0, pitch_slide = 0, extra_fine_slide = 0;
    bool porta_on = false, vibrato_on = false, tremolo_on = false;
    std::uint32_t porta_target = 0, porta_speed = 0;
    std::uint8_t vib_speed = 0, vib_depth = 0, vib_pos = 0;
    std::uint8_t trem_speed = 0, trem_depth = 0, trem_pos = 0;
    std::uint8_t arpeggio = 0, retrigger = 0, last_offset = 0;
    int cut_tick = -1, delay_tick = -1;
    std::uint8_t delayed_note = 0, delayed_volume = 0xFF;
    // what the tick sends
    std::uint32_t out_period16 = 0;
    int out_volume = 0;
  };

  // Bounds-checked module access: false when [offset, offset + n) leaves the module.
  bool in_module(std::uint32_t offset, std::uint32_t n) const;
  std::uint8_t u8(std::uint32_t offset) const;
  std::uint16_t u16(std::uint32_t offset) const;
  std::uint32_t u32(std::uint32_t offset) const;
  // A stored far pointer as a module offset; false when it leads outside.
  bool pointer(std::uint32_t at, std::uint32_t* offset) const;

  void start_position(std::uint16_t position);
  void read_row();
  void run_event(int ch, std::uint8_t row, std::uint8_t code, std::uint8_t value);
  bool take_following_note(int ch, std::uint8_t row, std::uint8_t* note, std::uint8_t* volume);
  void strike(int ch, std::uint8_t note, std::uint8_t volume);
  void load_instrument(int ch, std::uint8_t number);
  void effects_tick(int ch);
  void update_voice(int ch);
  void next_row();
  void set_tempo(std::uint16_t tempo);
  std::uint32_t note_period(int note) const;
  void emit_trace();

  Machine& m_;
  Mixer& mixer_;
  std::array<std::uint32_t, 128> periods_{};  // sixteenths, note 0..127
  std::span<const std::uint8_t> mod_;
  std::uint32_t base_linear_ = 0;
  bool initialised_ = false, playing_ = false, in_poll_ = false;
  std::uint16_t flags_ = 0, options_ = 0;
  int channel_count_ = 0;
  std::uint8_t instrument_count_ = 0, position_count_ = 0;
  std::uint32_t instruments_ = 0, positions_ = 0;
  std::uint16_t tempo_ = 125, speed_ = 6, tick_ = 0, row_ = 0, position_ = 0;
  std::uint32_t tick_hz_ = 50;
  std::uint32_t frames_left_in_tick_ = 0;
  bool break_pending_ = false, jump_pending_ = false;
  std::uint16_t jump_to_ = 0;
  std::uint8_t sync_mark_ = 0;
  std::uint64_t ticks_played_ = 0;
  std::array<Channel, kMaxChannels> ch_{};
};

}  // namespace kelvo::kit
