#include "music/music.h"

#include "music/module_image.h"
#include "platform/sound/dsmi_records.h"
#include "shell/memory_map.h"
#include "shell/program.h"

namespace kelvo {

namespace {
constexpr std::uint16_t kRequestedRateHz = 20000;
constexpr std::uint16_t kMixSixteenBit = 0x0001;
constexpr std::uint16_t kOutputBufferBytes = 0x2000;
constexpr std::uint16_t kLargestBlockBytes = 0x1000;
constexpr int kVoices = 8;
constexpr int kOwnVolumeTable = 1;
constexpr std::uint16_t kPlayLooped = 1;
}  // namespace

Music::Music(Program& program) : p_(program) {
  platform::Machine& m = p_.m;
  // Part of the load image: the module, the zero-filled work area, the kit's
  // records as the program stores them.
  const auto image = p_.options.module_image.empty() ? builtin_module_bytes()
                                                     : std::span<const std::uint8_t>(p_.options.module_image);
  module_bytes_ = place_module(m, memory_map::kModuleSegment, image, memory_map::kModuleMaxBytes);
  m.fill(platform::FarPtr{0, memory_map::kMixerWorkSegment}, memory_map::kMixerWorkBytes, 0);
  m.fill(card_record(), platform::DsmiCardRecord::kSize, 0);
  platform::MixerOptions o;
  o.rate_hz = kRequestedRateHz;
  o.option_bits = kMixSixteenBit;
  o.work_segment = memory_map::kMixerWorkSegment;
  // Stored as the segment in the low word; bring_up_dsmi shifts it into segment x 16.
  o.work_physical = memory_map::kMixerWorkSegment;
  o.buffer_bytes = kOutputBufferBytes;
  o.max_block_bytes = kLargestBlockBytes;
  o.write(m, mixer_options());
}

platform::FarPtr Music::card_record() {
  return platform::FarPtr{memory_map::kCardRecordOffset, memory_map::kSoundRecordsSegment};
}

platform::FarPtr Music::mixer_options() {
  return platform::FarPtr{memory_map::kMixerOptionsOffset, memory_map::kSoundRecordsSegment};
}

std::uint8_t& Music::sound_card_id() { return p_.shell.sound_config.card; }

bool Music::is_dsmi() { return sound_card_id() >= kCardSb && sound_card_id() <= kCardSb16; }

// --- bring-up ----------------------------------------------------------------------

void Music::bring_up_sound_auto() {
  platform::DsmiKit& kit = p_.pc.sound.kit();
  // The richer card wins: a GUS, then PAS, then SB16, then SB Pro, then SB.
  if (platform::probe_gus(p_.m, 0)) {
    sound_card_id() = kCardGus;
    return;
  }
  if (kit.probe_pas(card_record()) == 0) return bring_up_dsmi(PasDriver);
  if (kit.probe_sb16(card_record()) == 0) return bring_up_dsmi(Sb16Driver);
  // The presence test of the SB family: without it neither SB Pro nor SB is tried.
  if (kit.probe_sb(card_record()) != 0) {
    sound_card_id() = kCardNone;
    return;
  }
  if (kit.probe_sbpro(card_record()) == 0) return bring_up_dsmi(SbProDriver);
  // The SB Pro test has overwritten the record: detect the SB again.
  if (kit.probe_sb(card_record()) != 0) {
    sound_card_id() = kCardNone;
    return;
  }
  bring_up_dsmi(SbDriver);
}

void Music::bring_up_sound_manual() {
  const SoundConfig& config = p_.shell.sound_config;
  if (config.card == kCardNone) return;
  const std::uint16_t port = std::uint16_t(0x200 | (config.port_digit << 4));
  if (config.card == kCardGus) {
    // Only the chosen port is tried.
    sound_card_id() = platform::probe_gus(p_.m, port) ? kCardGus : kCardNone;
    return;
  }
  platform::DsmiCardRecord record;
  record.card_id = config.card;
  record.port = port;
  record.irq = config.irq;
  record.dma = config.dma;
  record.write(p_.m, card_record());
  platform::DsmiKit& kit = p_.pc.sound.kit();
  int found = 1;
  platform::DriverId driver = SbDriver;
  switch (config.card) {
    case kCardSb: found = kit.probe_sb(card_record()); driver = SbDriver; break;
    case kCardSbPro: found = kit.probe_sbpro(card_record()); driver = SbProDriver; break;
    case kCardSb16: found = kit.probe_sb16(card_record()); driver = Sb16Driver; break;
    case kCardPas:
    case kCardPasPlus:
    case kCardPas16: found = kit.probe_pas(card_record()); driver = PasDriver; break;
    default: break;  // not a card id: no sound
  }
  if (found != 0) {
    sound_card_id() = kCardNone;
    return;
  }
  bring_up_dsmi(driver);
}

void Music::bring_up_dsmi(platform::DriverId driver) {
  platform::Machine& m = p_.m;
  platform::DsmiKit& kit = p_.pc.sound.kit();
  kit.bind_output_driver(driver, card_record());  // the result is not looked at
  const platform::FarPtr physical = mixer_options().plus(0x06);
  m.write32(physical, m.read32(physical) << 4);
  kit.open_mixer(mixer_options());  // nor is this one
  dsmi_data_segment = platform::DsmiKit::kDataSegment;
  const platform::DsmiCardRecord record = platform::DsmiCardRecord::read(m, card_record());
  sound_card_id() = record.card_id;
  if (sound_card_id() == kCardSbPro) {
    // Stereo off until the output driver switches it on at music start.
    kit.attach_sbpro_mixer(1, record.port);
    kit.set_sbpro_mixer_item(7, 0);
  }
}

// --- music control -------------------------------------------------------------------

void Music::prepare_gus_timer() {
  // Only a GUS hooks the timer here; this machine's GUS probe finds none, so
  // bring-up never leaves SoundCardId at 0 and there is nothing to hook.
}

void Music::dsmi_command(int command) {
  platform::DsmiKit& kit = p_.pc.sound.kit();
  switch (command) {
    case kDsmiRelocate: relocate_module(); return;
    case kDsmiStart:
      kit.start_output();
      kit.init_player(0);
      kit.play_module(platform::FarPtr{0, memory_map::kModuleSegment}, kPlayLooped, module_bytes_);
      kit.open_voices(kVoices, kOwnVolumeTable, platform::FarPtr{});
      kit.set_master_volume(0);
      music_volume = 0;
      volume_step = 0;
      return;
    case kDsmiStop:
      kit.set_master_volume(0);
      kit.clear_output_buffer();
      kit.stop_player();
      kit.clear_output_buffer();
      return;
    case kDsmiPoll: kit.poll_player(); return;
    case kDsmiClose:
      kit.close_player();
      kit.close_mixer();
      return;
    default: return;
  }
}

void Music::relocate_module() { kelvo::relocate_module(p_.m, memory_map::kModuleSegment, module_bytes_); }

void Music::start_music() {
  if (is_dsmi()) dsmi_command(kDsmiStart);
}

void Music::set_volume_ramp(std::int16_t step, std::uint16_t volume) {
  if (sound_card_id() == kCardNone) return;
  volume_step = step;
  music_volume = volume;
}

void Music::sound_poll() {
  if (sound_card_id() == kCardNone) return;
  if (volume_step != 0) {
    const int v = int(music_volume) + volume_step;
    if (v >= 0 && v <= kMaxMusicVolume) {
      music_volume = std::uint16_t(v);
      apply_volume();
    } else {
      volume_step = 0;
    }
  }
  if (is_dsmi()) dsmi_command(kDsmiPoll);
}

void Music::apply_volume() {
  if (is_dsmi()) p_.pc.sound.kit().set_master_volume(music_volume);
}

void Music::toggle_mute() {
  if (sound_card_id() == kCardNone) return;
  mute_state ^= 1;
  music_volume = mute_state ? 0 : kMaxMusicVolume;
  apply_volume();
}

void Music::volume_down() {
  if (music_volume == 0) return;
  --music_volume;
  apply_volume();
}

void Music::volume_up() {
  if (music_volume == kMaxMusicVolume) return;
  ++music_volume;
  apply_volume();
}

void Music::stop_music() {
  if (is_dsmi()) dsmi_command(kDsmiStop);
}

void Music::shutdown_sound() {
  if (is_dsmi()) dsmi_command(kDsmiClose);
}

}  // namespace kelvo
