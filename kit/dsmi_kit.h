// The DSMI kit as the program calls it: detection, the output drivers, the
// mixer (MCP), the module player (AMP) and the SB Pro mixer-chip access.
// Results follow the kit: 0 = done.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/machine_names.h"
#include "kit/card_id.h"
#include "kit/detection.h"
#include "kit/dsmi_records.h"
#include "kit/mixer.h"
#include "kit/output_driver.h"
#include "kit/player.h"

namespace kelvo::kit {

class DsmiKit {
 public:
  explicit DsmiKit(Machine& machine);

  // The kit's data segment: its operations expect it to be current. The kit
  // is linked into the program, so it is the program's own; its state itself
  // lives in this object.
  static constexpr std::uint16_t kDataSegment = layout::kDataSegment;

  int probe_sb(FarPtr record) { return kit::probe_sb(m_, record); }
  int probe_sbpro(FarPtr record) { return kit::probe_sbpro(m_, record); }
  int probe_sb16(FarPtr record) { return kit::probe_sb16(m_, record); }
  int probe_pas(FarPtr record) { return kit::probe_pas(m_, record); }
  // The detection of a DSMI card id's family (the PAS family shares one);
  // 1 for an id the kit does not drive.
  int probe(std::uint8_t card_id, FarPtr record);

  // Bring-up after a detection has filled `record`: the card's output driver
  // bound to it, then the mixer opened with the MixerOptions at `options`.
  // Both steps run; the result is the first that failed, 0 when both did.
  int bring_up(DriverId driver, FarPtr record, FarPtr options);
  // The music started on the module at `module` (relocated, `extent_bytes`
  // long): output on, player set up and playing, `voices` voices with the
  // mixer's own volume table, at `master_volume` (0..64). Every step runs;
  // the result is the first that failed.
  int start(FarPtr module, std::uint16_t flags, std::uint32_t extent_bytes, int voices, std::uint16_t master_volume);

  int bind_output_driver(DriverId driver, FarPtr record);
  int open_mixer(FarPtr options);
  void start_output() { mixer_.start_output(); }
  int init_player(std::uint16_t options) { return player_.init(options); }
  int play_module(FarPtr module, std::uint16_t flags, std::uint32_t extent_bytes) {
    return player_.play_module(module, flags, extent_bytes);
  }
  // table_choice 1: the mixer's own volume table (the only kind this kit has).
  int open_voices(int count, int table_choice, FarPtr table);
  void set_master_volume(std::uint16_t volume) { mixer_.set_master_volume(volume); }
  void poll_player() { player_.poll(); }
  void clear_output_buffer() { mixer_.clear_output_buffer(); }
  void stop_player() { player_.stop(); }
  void close_player() { player_.close(); }
  void close_mixer() { mixer_.close(); }

  // The SB Pro mixer chip: type 1 at port + 4 / port + 5, for ports 220h and 240h.
  void attach_sbpro_mixer(int type, std::uint16_t port);
  // Item 7: the stereo switch, bit 1 of register 0Eh.
  void set_sbpro_mixer_item(int item, int value);

  Mixer& mixer() { return mixer_; }
  Player& player() { return player_; }

 private:
  Machine& m_;
  Mixer mixer_;
  Player player_;
  std::uint16_t chip_port_ = 0;
};

}  // namespace kelvo::kit
