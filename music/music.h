// The music: sound device bring-up, music control and volume, the module image.
//
// Every operation looks at SoundCardId (the shell's sound_config.card) first
// and does nothing without sound (FFh), so the rest of the program calls them
// without caring whether there is any.
#pragma once

#include <cstdint>

#include <span>

#include "kit/dsmi_kit.h"
#include "kit/gus_kit.h"
#include "platform/machine.h"
#include "program/sound_config.h"

namespace kelvo {

// The driver entries of the DSMI output drivers, one per card family.
inline constexpr kit::DriverId PasDriver = kit::DriverId::Pas;
inline constexpr kit::DriverId Sb16Driver = kit::DriverId::Sb16;
inline constexpr kit::DriverId SbProDriver = kit::DriverId::SbPro;
inline constexpr kit::DriverId SbDriver = kit::DriverId::Sb;

// dsmi_command numbers.
inline constexpr int kDsmiRelocate = 1;
inline constexpr int kDsmiStart = 2;
inline constexpr int kDsmiStop = 3;
inline constexpr int kDsmiPoll = 4;
inline constexpr int kDsmiClose = 5;

inline constexpr std::uint16_t kMaxMusicVolume = 63;

class Music {
 public:
  // `module_image`: the song to play; empty for the built-in one.
  Music(platform::Machine& m, SoundConfig& config, std::span<const std::uint8_t> module_image);

  // --- bring-up ------------------------------------------------------------------
  void bring_up_sound_auto();
  void bring_up_sound_manual();
  void bring_up_dsmi(kit::DriverId driver);

  // --- music control ---------------------------------------------------------------
  void prepare_gus_timer();
  void start_music();
  void set_volume_ramp(std::int16_t step, std::uint16_t volume);
  void sound_poll();
  void apply_volume();
  void toggle_mute();
  void volume_down();
  void volume_up();
  void stop_music();
  void shutdown_sound();
  void dsmi_command(int command);

  // --- module image ------------------------------------------------------------------
  // dsmi_command(1): relocate the ModuleImage where it lies.
  void relocate_module();
  std::uint32_t module_bytes() const { return module_bytes_; }

  // Where the program keeps the kit's records.
  static platform::FarPtr card_record();
  static platform::FarPtr mixer_options();

  // --- state ---------------------------------------------------------------------------
  std::uint16_t music_volume = 0;
  std::int16_t volume_step = 0;
  std::uint8_t mute_state = 0;
  std::uint16_t dsmi_data_segment = 0;

  // The DSMI kit and the GUS kit, both linked into the program.
  kit::DsmiKit dsmi;
  kit::GusKit gus;

 private:
  std::uint8_t& sound_card_id();
  bool is_dsmi();

  platform::Machine& m_;
  SoundConfig& config_;
  std::uint32_t module_bytes_ = 0;
};

}  // namespace kelvo
