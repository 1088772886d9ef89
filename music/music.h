// The music: sound device bring-up, music control and volume, the module image.
//
// Every operation looks at SoundCardId (the shell's sound_config.card) first
// and does nothing without sound (FFh), so the rest of the program calls them
// without caring whether there is any.
#pragma once

#include <cstdint>

#include "platform/sound/output_driver.h"
#include "platform/types.h"

namespace kelvo {

class Program;

// The driver entries of the DSMI output drivers, one per card family.
inline constexpr platform::DriverId PasDriver = platform::DriverId::Pas;
inline constexpr platform::DriverId Sb16Driver = platform::DriverId::Sb16;
inline constexpr platform::DriverId SbProDriver = platform::DriverId::SbPro;
inline constexpr platform::DriverId SbDriver = platform::DriverId::Sb;

// dsmi_command numbers.
inline constexpr int kDsmiRelocate = 1;
inline constexpr int kDsmiStart = 2;
inline constexpr int kDsmiStop = 3;
inline constexpr int kDsmiPoll = 4;
inline constexpr int kDsmiClose = 5;

inline constexpr std::uint16_t kMaxMusicVolume = 63;

class Music {
 public:
  explicit Music(Program& program);

  // --- bring-up ------------------------------------------------------------------
  void bring_up_sound_auto();
  void bring_up_sound_manual();
  void bring_up_dsmi(platform::DriverId driver);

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

 private:
  std::uint8_t& sound_card_id();
  bool is_dsmi();

  Program& p_;
  std::uint32_t module_bytes_ = 0;
};

}  // namespace kelvo
