/*
 * Builds the machine's cards from the parsed options, the first card and then each further one,
 * all on one DMA controller. It also routes WAV recording and host clock slaving to every card.
 */
#include "platform/sound/sound_hardware.h"

#include "platform/sound/gf1_card.h"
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
    case CardKind::Gus: return std::make_unique<Gf1Card>(m, dma, o);
    case CardKind::None: break;
  }
  // CardKind::None makes no card, and the constructor skips it.
  return nullptr;
}
}  // namespace

SoundHardware::SoundHardware(Machine& machine, const SoundOptions& options) : options_(options), dma_(machine) {
  if (auto first = make_card(machine, dma_, options)) cards_.push_back(std::move(first));
  for (const SoundOptions& more : options.more)
    if (auto card = make_card(machine, dma_, more)) cards_.push_back(std::move(card));
  // Before the DMA state is read, every card plays up to the present, so a driver sees the count
  // the card has actually reached.
  dma_.before_read = [this] {
    for (auto& card : cards_) card->catch_up();
  };
}

SoundCard* SoundHardware::card_of(CardKind kind) {
  for (auto& card : cards_)
    if (card->options().card == kind) return card.get();
  return nullptr;
}

SoundHardware::~SoundHardware() { finish_recording(); }

std::string SoundHardware::record_wav(const std::string& path) {
  // A recording in progress is closed first. A file that cannot be opened leaves no sink attached
  // and returns its reason.
  finish_recording();
  auto writer = std::make_unique<WavWriter>(path);
  if (!writer->ok()) return writer->failure();
  wav_ = std::move(writer);
  for (auto& card : cards_) card->add_sink(wav_.get());
  return {};
}

std::string SoundHardware::finish_recording() {
  if (!wav_) return {};
  for (auto& card : cards_) {
    // Catching up first delivers the frames due up to now before the sink is removed.
    card->catch_up();
    card->remove_sink(wav_.get());
  }
  wav_->finish();
  std::string failure = wav_->failure();
  wav_.reset();
  return failure;
}

void SoundHardware::follow_host(HostAudioLink* link) {
  for (auto& card : cards_) card->follow_host(link);
}

}  // namespace kelvo::platform
