#include "music/module_renderer.h"

#include "music/module_image.h"
#include "shell/memory_map.h"

namespace kelvo {

namespace {
constexpr platform::FarPtr kRecord{0, memory_map::kSoundRecordsSegment};
constexpr platform::FarPtr kOptions{memory_map::kMixerOptionsOffset, memory_map::kSoundRecordsSegment};
// How much machine time passes between two polls: well inside the shortest
// buffer (1024 frames of 16-bit stereo at 44100 Hz, 23 ms).
constexpr platform::Picos kPollInterval = 10 * platform::kPicosPerMilli;
}  // namespace

ModuleRenderer::ModuleRenderer(std::span<const std::uint8_t> module, platform::CardKind card, std::uint16_t rate_hz,
                               bool mix16, bool loop)
    : machine_(std::make_unique<platform::Machine>()),
      hw_(std::make_unique<platform::SoundHardware>(*machine_, platform::default_sound_options(card))) {
  platform::Machine& m = *machine_;
  platform::DsmiKit& kit = hw_->kit();
  const std::uint32_t bytes = place_module(m, memory_map::kModuleSegment, module, memory_map::kModuleMaxBytes);
  relocate_module(m, memory_map::kModuleSegment, bytes);

  platform::DriverId driver;
  int found = 1;
  switch (card) {
    case platform::CardKind::Sb: found = kit.probe_sb(kRecord); driver = platform::DriverId::Sb; break;
    case platform::CardKind::SbPro: found = kit.probe_sbpro(kRecord); driver = platform::DriverId::SbPro; break;
    case platform::CardKind::Sb16: found = kit.probe_sb16(kRecord); driver = platform::DriverId::Sb16; break;
    case platform::CardKind::None: return;
    default: found = kit.probe_pas(kRecord); driver = platform::DriverId::Pas; break;
  }
  if (found != 0 || kit.bind_output_driver(driver, kRecord) != 0) return;
  platform::MixerOptions o;
  o.rate_hz = rate_hz;
  o.option_bits = mix16 ? 1 : 0;
  o.work_segment = memory_map::kMixerWorkSegment;
  o.work_physical = std::uint32_t(memory_map::kMixerWorkSegment) << 4;
  o.write(m, kOptions);
  if (kit.open_mixer(kOptions) != 0) return;
  format_ = kit.mixer().output_format();
  hw_->card()->add_sink(&capture_);
  kit.start_output();
  kit.init_player(0);
  if (kit.play_module(platform::FarPtr{0, memory_map::kModuleSegment}, loop ? platform::Player::kLoop : 0, bytes) != 0) return;
  kit.open_voices(8, 1, platform::FarPtr{});
  kit.set_master_volume(64);
  ok_ = true;
}

std::vector<std::uint8_t> ModuleRenderer::render(std::uint32_t frames) {
  const std::size_t want = std::size_t(frames) * format_.frame_bytes();
  platform::Machine& m = *machine_;
  while (ok_ && capture_.bytes().size() < want) {
    m.idle_until(m.now() + kPollInterval);
    hw_->kit().poll_player();
  }
  return capture_.take_front(want);
}

}  // namespace kelvo
