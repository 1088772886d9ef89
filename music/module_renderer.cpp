#include "music/module_renderer.h"

#include "music/module_image.h"
#include "program/memory_map.h"

namespace kelvo {

namespace {
constexpr platform::FarPtr kRecord{0, memory_map::kSoundRecordsSegment};
constexpr platform::FarPtr kOptions{memory_map::kMixerOptionsOffset, memory_map::kSoundRecordsSegment};
// How much machine time passes between two polls: well inside the shortest
// buffer (1024 frames of 16-bit stereo at 44100 Hz, 23 ms).
constexpr int kVoices = 8;
constexpr std::uint16_t kFullVolume = 64;
constexpr platform::Picos kPollInterval = 10 * platform::kPicosPerMilli;
constexpr std::uint64_t kPitHz = 1193182;
}  // namespace

ModuleRenderer::ModuleRenderer(std::span<const std::uint8_t> module, platform::CardKind card, std::uint16_t rate_hz,
                               bool mix16, bool loop)
    : machine_(std::make_unique<platform::Machine>()),
      hw_(std::make_unique<platform::SoundHardware>(*machine_, platform::default_sound_options(card))),
      kit_(std::make_unique<kit::DsmiKit>(*machine_)) {
  platform::Machine& m = *machine_;
  kit::DsmiKit& kit = *kit_;
  const std::uint32_t bytes = place_module(m, memory_map::kModuleSegment, module, memory_map::kModuleMaxBytes);
  relocate_module(m, memory_map::kModuleSegment, bytes);

  if (card == platform::CardKind::Gus) {
    gus_ = std::make_unique<kit::GusKit>(m);
    // No PIT in this machine: the hook changes a vector nobody calls, and
    // render() runs the ticks at the timer's pace itself.
    if (!gus_->probe(hw_->card()->options().port)) return;
    gus_->hook_timer();
    gus_->load_module(memory_map::kModuleSegment, bytes);
    gus_->set_volume(kFullVolume);
    gus_->start_song();
    format_ = hw_->card()->format();
    hw_->card()->add_sink(&capture_);
    ok_ = gus_->player().playing();
    gus_start_ = m.now();
    return;
  }
  const std::uint8_t card_id = kit::card_id_for(card);
  const auto driver = kit::dsmi_driver_for(card_id);
  if (!driver || kit.probe(card_id, kRecord) != 0) return;
  kit::MixerOptions o;
  o.rate_hz = rate_hz;
  o.option_bits = mix16 ? 1 : 0;
  o.work_segment = memory_map::kMixerWorkSegment;
  o.work_physical = std::uint32_t(memory_map::kMixerWorkSegment) << 4;
  o.write(m, kOptions);
  if (kit.bring_up(*driver, kRecord, kOptions) != 0) return;
  format_ = kit.mixer().output_format();
  hw_->card()->add_sink(&capture_);
  const std::uint16_t flags = loop ? kit::Player::kLoop : 0;
  ok_ = kit.start(platform::FarPtr{0, memory_map::kModuleSegment}, flags, bytes, kVoices, kFullVolume) == 0;
}

std::vector<std::uint8_t> ModuleRenderer::render(std::uint32_t frames) {
  const std::size_t want = std::size_t(frames) * format_.frame_bytes();
  platform::Machine& m = *machine_;
  while (ok_ && capture_.bytes().size() < want) {
    if (gus_) {
      // One song tick per timer period, as the kit's handler would run it;
      // the ticks keep their own schedule, whatever the port writes cost.
      if (next_tick_ == 0) next_tick_ = m.now();
      gus_->player().tick();
      const std::uint16_t tempo = gus_->player().tempo();
      const std::uint64_t counts =
          std::uint64_t(kit::GusKit::divisor_for(tempo)) * (kit::GusKit::halves_ticks(tempo) ? 2 : 1);
      pit_counts_ += counts;
      next_tick_ = gus_start_ + platform::Picos(pit_counts_ * platform::kPicosPerSecond / kPitHz);
      m.idle_until(next_tick_);
      hw_->card()->catch_up();
      continue;
    }
    m.idle_until(m.now() + kPollInterval);
    kit_->poll_player();
  }
  return capture_.take_front(want);
}

std::uint16_t ModuleRenderer::position() const { return gus_ ? gus_->player().position() : kit_->player().position(); }

std::uint16_t ModuleRenderer::row() const { return gus_ ? gus_->player().row() : kit_->player().row(); }

}  // namespace kelvo
