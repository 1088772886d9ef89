// The GUS kit's module player: plays a relocated ModuleImage whose samples
// the load has put into the card's DRAM, on the GF1's own voices, one song
// tick per call of tick(). Where it differs from the DSMI player it follows
// its own rules: events are taken when their row equals the current one, a
// position ends after its record's row count, notes 36 to 95 only, a set
// instrument keeps the channel's volume and an empty one silences the
// channel's following notes, slides stay within periods 113 to 856, jumps
// are always made, 8Eh is ignored, 90h starts the row's note at v x 256,
// 92h sets the finetune, 93h and 94h with 0 mean no delay and no note, tempo
// 32 to 255 only, 96h adds whole units once, 97h maps onto 16 pan positions,
// 98h repeats the row, and the wrap to position 0 silences every channel and
// sets speed 6 and tempo 125 again.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "kit/machine_names.h"
#include "kit/player.h"

namespace kelvo::kit {

// The GF1's registers as the kit writes them through the card's ports.
class Gf1Ports {
 public:
  explicit Gf1Ports(Machine& m) : m_(m) {}
  void set_port(std::uint16_t port) { port_ = port; }
  std::uint16_t port() const { return port_; }
  void select_voice(int voice);
  void write8(std::uint8_t reg, std::uint8_t value);
  void write16(std::uint8_t reg, std::uint16_t value);
  std::uint8_t read8(std::uint8_t reg);
  std::uint16_t read16(std::uint8_t reg);
  // A DRAM address's two register halves (20-bit address, no fraction).
  void write_address(std::uint8_t high_reg, std::uint32_t address);
  std::uint32_t read_address(std::uint8_t high_reg);
  void poke(std::uint32_t address, std::uint8_t value);
  std::uint8_t peek(std::uint32_t address);
  void mix_control(std::uint8_t value);

 private:
  Machine& m_;
  std::uint16_t port_ = 0x240;
};

class GusPlayer {
 public:
  static constexpr int kMaxChannels = 16;
  static constexpr std::uint16_t kMinPeriod = 113, kMaxPeriod = 856;
  // The 16 finetune rates the player has pitch tables for (finetunes 0 to
  // +7, then -8 to -1).
  static constexpr std::array<std::uint16_t, 16> kFinetuneRates = {8368, 8427, 8486, 8547, 8609, 8671, 8735, 8799,
                                                                   7897, 7958, 8012, 8075, 8130, 8186, 8252, 8309};
  // The finetune whose rate is nearest to `rate_hz` (ties to the lower index).
  static std::uint8_t nearest_finetune(std::uint16_t rate_hz);
  // The whole Amiga period of a note (36 to 95).
  static std::uint16_t note_period(int note);
  // The GF1's 12-bit logarithmic volume for a level 0 to 4096 (64 x 64).
  static std::uint16_t log_volume(std::uint32_t level);

  GusPlayer(Machine& machine, Gf1Ports& card);

  // The module's header values, read by the load (module at `base`, a
  // linear address, `extent` bytes long).
  void set_module(std::uint32_t base, std::uint32_t extent);
  void set_pan_table(const std::array<std::uint8_t, 8>& pan) { pan_table_ = pan; }
  // Channels reset, position 0, the header's speed and tempo.
  void start();
  void stop();
  void set_master_volume(std::uint16_t volume);
  // One song tick; returns true when the tempo changed.
  bool tick();

  bool playing() const { return playing_; }
  std::uint16_t tempo() const { return tempo_; }
  std::uint16_t speed() const { return speed_; }
  std::uint16_t position() const { return position_; }
  std::uint16_t row() const { return row_; }
  int channel_count() const { return channel_count_; }

  // Called after every song tick (tests): the channel's period in
  // sixteenths, its volume, its pan position 0 to 15, the voice's play
  // position from the sample's start.
  std::function<void(const TickTrace&)> on_tick;

 private:
  struct Channel {
    bool has_track = false;
    std::uint32_t next_event = 0;
    // The instrument as the load left it: card addresses.
    bool has_instrument = false, empty = false, looped = false;
    std::uint32_t start = 0, last = 0, loop_start = 0, loop_end = 0;
    std::uint8_t finetune = 0;
    std::uint8_t note = 60;
    int volume = 0, period = 0;
    std::uint8_t pan = 7;
    int volume_slide = 0, pitch_slide = 0;
    bool porta_on = false, vibrato_on = false, tremolo_on = false, sounding = false;
    int porta_target = 0, porta_speed = 0;
    std::uint8_t vib_speed = 0, vib_depth = 0, vib_pos = 0, trem_speed = 0, trem_depth = 0, trem_pos = 0;
    std::uint8_t arpeggio = 0, retrigger = 0;
    int cut_tick = -1, delay_tick = -1;
    std::uint8_t pending_note = 0, pending_volume = 0xFF;
    bool note_pending = false;
    std::uint32_t offset = 0;  // 90h: where the row's note starts
    int out_period = 0, out_volume = 0;
  };

  bool in_module(std::uint32_t offset, std::uint32_t n) const { return offset <= extent_ && n <= extent_ - offset; }
  std::uint8_t u8(std::uint32_t o) const;
  std::uint16_t u16(std::uint32_t o) const;
  std::uint32_t u32(std::uint32_t o) const;
  bool pointer(std::uint32_t at, std::uint32_t* offset) const;

  void start_position(std::uint16_t position);
  void read_row();
  void run_event(int ch, std::uint8_t code, std::uint8_t value);
  void select_instrument(int ch, std::uint8_t number);
  void strike(int ch, std::uint8_t note, std::uint8_t volume);
  void silence(int ch);
  void effects(int ch);
  void update_voice(int ch);
  void advance_row();
  void wrap();
  void set_tempo(std::uint16_t tempo);
  void emit_trace();

  Machine& m_;
  Gf1Ports& card_;
  std::uint32_t base_ = 0, extent_ = 0;
  std::array<std::uint8_t, 8> pan_table_{5, 10, 10, 5, 5, 10, 10, 5};
  bool playing_ = false;
  int channel_count_ = 0;
  std::uint8_t instrument_count_ = 0, position_count_ = 0, start_tempo_ = 125, start_speed_ = 6;
  std::uint32_t instruments_ = 0, positions_ = 0;
  std::uint16_t tempo_ = 125, speed_ = 6, tick_ = 0, row_ = 0, position_ = 0, rows_ = 64;
  std::uint16_t master_volume_ = 64;
  int row_repeats_ = 0;
  bool repeating_ = false;
  bool break_pending_ = false, jump_pending_ = false;
  std::uint16_t jump_to_ = 0;
  std::array<Channel, kMaxChannels> ch_{};
};

}  // namespace kelvo::kit
