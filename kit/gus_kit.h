// The GUS kit (the program's second sound kit): finds the GF1 card, uploads
// a ModuleImage's samples into its DRAM, and plays the song from its own
// handler on the timer interrupt, one song tick per interrupt.
//
// Timer: the PIT runs at tempo x 2 / 5 Hz (divisor 5D37h, 50 Hz, at tempo
// 125); at tempos 32 to 45 that rate needs a divisor above 65535, so the PIT
// runs twice as fast and the song ticks on every second interrupt. Each
// interrupt adds the divisor to a 16-bit running sum and passes the
// interrupt on to the saved handler whenever the sum carries, so the BIOS
// clock keeps its 18.2 Hz; the others it acknowledges itself.
//
// Every entry point disables interrupts around its work: the program may
// call it at any time while the handler plays.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "kit/gus_player.h"
#include "kit/machine_names.h"

namespace kelvo::kit {

class GusKit {
 public:
  explicit GusKit(Machine& machine);

  // probe_gus: port 0 = the ULTRASND variable's port when it is set (only
  // that one), otherwise 210h to 260h in order. Found: the card reset, its
  // DRAM answering, its voices silent.
  bool probe(std::uint16_t port);
  // hook_gus_timer: only after a successful probe.
  void hook_timer();
  // load_module_to_gus: every sample into the card's DRAM, the instrument
  // records rewritten in place; `extent_bytes` bounds every read and write.
  void load_module(std::uint16_t module_segment, std::uint32_t extent_bytes);
  // set_gus_volume: 0 to 64, above 64 ignored; applied at once.
  void set_volume(std::uint16_t volume);
  // start_gus_song: only after hook_timer.
  void start_song();
  void stop_song();
  // release_gus: the timer vector back, PIT divisor FFFFh, line output off.
  void release();

  bool found() const { return port_.has_value(); }
  std::uint16_t port() const { return port_.value_or(0); }
  bool hooked() const { return hooked_; }
  std::uint16_t timer_divisor() const { return divisor_; }
  // Interrupts passed on to the saved handler, and song ticks played.
  std::uint64_t chained_interrupts() const { return chained_; }
  std::uint64_t interrupts() const { return interrupts_; }
  GusPlayer& player() { return player_; }

  // The divisor of a tempo and whether it ticks on every second interrupt.
  static std::uint16_t divisor_for(std::uint16_t tempo);
  static bool halves_ticks(std::uint16_t tempo) { return tempo >= 32 && tempo <= 45; }

 private:
  bool probe_port(std::uint16_t port);
  void timer_handler();
  void program_pit(std::uint16_t divisor);

  Machine& m_;
  Gf1Ports card_;
  GusPlayer player_;
  std::optional<std::uint16_t> port_;
  FarPtr handler_entry_, saved_vector_;
  bool hooked_ = false;
  std::uint16_t master_volume_ = 0;
  std::uint16_t divisor_ = 0x5D37, running_sum_ = 0, timer_tempo_ = 125;
  bool odd_interrupt_ = false;
  std::uint64_t chained_ = 0, interrupts_ = 0;
};

}  // namespace kelvo::kit
