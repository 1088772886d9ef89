#include "platform/sound/sound_hardware.h"

#include "platform/sound/host_audio_link.h"
#include "platform/sound/pas_card.h"
#include "platform/sound/sb_card.h"
#include "platform/sound/wav_writer.h"

namespace kelvo::platform {

namespace {
std::unique_ptr<SoundCard> make_card(Machine& m, DmaController& dma, const SoundOptions& o) {
  switch (o.card) {
    case CardKind::Sb:
    case CardKind::SbPro:
    case CardKind::Sb16: return std::make_unique<SbCard>(m, dma, o);
    case CardKind::Pas:
    case CardKind::PasPlus:
    case CardKind::Pas16: return std::make_unique<PasCard>(m, dma, o);
    case CardKind::None: break;
  }
  return nullptr;
}
}  // namespace

SoundHardware::SoundHardware(Machine& machine, const SoundOptions& options)
    : options_(options), dma_(machine), card_(make_card(machine, dma_, options)) {
  dma_.before_read = [this] {
    if (card_) card_->catch_up();
  };
}

SoundHardware::~SoundHardware() { finish_recording(); }

std::string SoundHardware::record_wav(const std::string& path) {
  finish_recording();
  auto writer = std::make_unique<WavWriter>(path);
  if (!writer->ok()) return writer->failure();
  wav_ = std::move(writer);
  if (card_) card_->add_sink(wav_.get());
  return {};
}

std::string SoundHardware::finish_recording() {
  if (!wav_) return {};
  if (card_) {
    card_->catch_up();
    card_->remove_sink(wav_.get());
  }
  wav_->finish();
  std::string failure = wav_->failure();
  wav_.reset();
  return failure;
}

void SoundHardware::follow_host(HostAudioLink* link) {
  if (card_) card_->follow_host(link);
}

}  // namespace kelvo::platform
