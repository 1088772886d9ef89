#include "music/music.h"

#include "music/module_image.h"
#include "kit/dsmi_records.h"
#include "program/memory_map.h"

namespace kelvo {

namespace {
constexpr std::uint16_t kRequestedRateHz = 20000;
constexpr std::uint16_t kMixSixteenBit = 0x0001;
constexpr std::uint16_t kOutputBufferBytes = 0x2000;
constexpr std::uint16_t kLargestBlockBytes = 0x1000;
constexpr int kVoices = 8;
constexpr std::uint16_t kPlayLooped = 1;
}  // namespace

Music::Music(platform::Machine& machine, SoundConfig& config, std::span<const std::uint8_t> module_image)
    : dsmi(machine), gus(machine), m_(machine), config_(config) {
  platform::Machine& m = m_;
  // Part of the load image: the module, the zero-filled work area, the kit's
  // records as the program stores them.
  const auto image = module_image.empty() ? builtin_module_bytes() : module_image;
  module_bytes_ = place_module(m, memory_map::kModuleSegment, image, memory_map::kModuleMaxBytes);
  m.fill(platform::FarPtr{0, memory_map::kMixerWorkSegment}, memory_map::kMixerWorkBytes, 0);
  m.fill(card_record(), kit::DsmiCardRecord::kSize, 0);
  kit::MixerOptions o;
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

std::uint8_t& Music::sound_card_id() { return config_.card; }

bool Music::is_dsmi() { return kit::is_dsmi_card(sound_card_id()); }

// --- bring-up ----------------------------------------------------------------------

void Music::bring_up_sound_auto() {
  kit::DsmiKit& kit = dsmi;
  // The richer card wins: a GUS, then PAS, then SB16, then SB Pro, then SB.
  if (gus.probe(0)) {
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
  const SoundConfig& config = config_;
  if (config.card == kCardNone) return;
  const std::uint16_t port = std::uint16_t(0x200 | (config.port_digit << 4));
  if (config.card == kCardGus) {
    // Only the chosen port is tried.
    sound_card_id() = gus.probe(port) ? kCardGus : kCardNone;
    return;
  }
  kit::DsmiCardRecord record;
  record.card_id = config.card;
  record.port = port;
  record.irq = config.irq;
  record.dma = config.dma;
  record.write(m_, card_record());
  // A byte that is no card id has no driver: no sound.
  const auto driver = kit::dsmi_driver_for(config.card);
  if (!driver || dsmi.probe(config.card, card_record()) != 0) {
    sound_card_id() = kCardNone;
    return;
  }
  bring_up_dsmi(*driver);
}

void Music::bring_up_dsmi(kit::DriverId driver) {
  platform::Machine& m = m_;
  kit::DsmiKit& kit = dsmi;
  // The work area's address from segment to physical, as the mixer expects it.
  const platform::FarPtr physical = mixer_options().plus(0x06);
  m.write32(physical, m.read32(physical) << 4);
  kit.bring_up(driver, card_record(), mixer_options());  // the result is not looked at
  dsmi_data_segment = kit::DsmiKit::kDataSegment;
  const kit::DsmiCardRecord record = kit::DsmiCardRecord::read(m, card_record());
  sound_card_id() = record.card_id;
  if (sound_card_id() == kCardSbPro) {
    // Stereo off until the output driver switches it on at music start.
    kit.attach_sbpro_mixer(1, record.port);
    kit.set_sbpro_mixer_item(7, 0);
  }
}

// --- music control -------------------------------------------------------------------

void Music::prepare_gus_timer() {
  if (sound_card_id() == kCardGus) gus.hook_timer();
}

void Music::dsmi_command(int command) {
  kit::DsmiKit& kit = dsmi;
  switch (command) {
    case kDsmiRelocate: relocate_module(); return;
    case kDsmiStart:
      // At volume 0: the start-up ramp raises it. The result is not looked at.
      kit.start(platform::FarPtr{0, memory_map::kModuleSegment}, kPlayLooped, module_bytes_, kVoices, 0);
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

void Music::relocate_module() { kelvo::relocate_module(m_, memory_map::kModuleSegment, module_bytes_); }

void Music::start_music() {
  if (sound_card_id() == kCardGus) {
    // The upload rewrites the module's instrument records: once per run.
    gus.load_module(memory_map::kModuleSegment, module_bytes_);
    gus.set_volume(0);
    gus.start_song();
    return;
  }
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
  if (sound_card_id() == kCardGus) gus.set_volume(music_volume);
  if (is_dsmi()) dsmi.set_master_volume(music_volume);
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
  if (sound_card_id() == kCardGus) gus.stop_song();
  if (is_dsmi()) dsmi_command(kDsmiStop);
}

void Music::shutdown_sound() {
  // For the GUS this also takes the kit's timer hook away.
  if (sound_card_id() == kCardGus) gus.release();
  if (is_dsmi()) dsmi_command(kDsmiClose);
}

}  // namespace kelvo
