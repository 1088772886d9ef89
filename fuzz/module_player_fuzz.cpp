// libFuzzer target: a module image of arbitrary bytes played by the sound
// kit the reader links, on one of the cards (by the input's length), for a
// few ticks. A refused
// module is an ordinary outcome; a crash, a read outside the image or the
// machine faulting is a finding. The mixer must deliver exactly the frames
// asked for, whatever the song does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "music/module_renderer.h"

namespace {

using kelvo::platform::CardKind;

// 8-bit and 16-bit mixing, mono and stereo cards, the rates each takes.
struct Play {
  CardKind card;
  std::uint16_t rate_hz;
  bool mix16;
};
constexpr Play kPlays[] = {{CardKind::Sb, 11025, false},     {CardKind::SbPro, 22050, true},
                           {CardKind::Sb16, 44100, true},    {CardKind::Pas, 16000, false},
                           {CardKind::PasPlus, 22050, true}, {CardKind::Pas16, 32000, true}};

void play_on(std::span<const std::uint8_t> module, const Play& play) {
  kelvo::ModuleRenderer renderer(module, play.card, play.rate_hz, play.mix16);
  if (!renderer.ok()) return;
  // About six ticks at the default tempo: every row effect gets its turn.
  const std::uint32_t frames = renderer.format().rate_hz / 8;
  const auto pcm = renderer.render(frames);
  const std::size_t frame_bytes = std::size_t(renderer.format().channels) * (renderer.format().bits / 8);
  if (pcm.size() != frames * frame_bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> module(data, size);
#ifdef KELVO_FUZZ_REPLAY
  // A saved input replays on every card, whichever one it once failed on.
  for (const Play& play : kPlays) play_on(module, play);
#else
  // Fuzzing: one card an input, chosen by its length. A renderer boots a
  // machine, so six made every input six boots; the lengths vary as the
  // fuzzer mutates, so every card keeps getting inputs of every kind.
  play_on(module, kPlays[size % std::size(kPlays)]);
#endif
  return 0;
}
