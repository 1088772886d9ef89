// Seconds of music the kit mixes per second of CPU: 8 looping voices
// through the whole chain (player, mixer, card, DMA) into the card's output.
#include <benchmark/benchmark.h>

#include "music/module_renderer.h"
#include "tests/support/module_builder.h"

namespace {

std::vector<std::uint8_t> eight_voices() {
  kelvo::test::TestModule m;
  m.channels = 8;
  kelvo::test::TestInstrument i;
  for (int k = 0; k < 8000; ++k) i.sample.push_back(std::uint8_t(128 + ((k * 13) % 120) - 60));
  i.loop_start = 2000;
  i.loop_end = 8000;
  i.c2_rate_hz = 8363;
  m.instruments = {i};
  std::array<int, 16> p;
  p.fill(-1);
  for (int c = 0; c < 8; ++c) {
    std::vector<kelvo::test::Event> t{{0, 0x80, 0}};
    for (int row = 0; row < 64; row += 4) t.push_back({std::uint8_t(row), std::uint8_t(48 + c * 3 + row % 12), 40});
    m.tracks.push_back(t);
    p[std::size_t(c)] = c;
  }
  m.positions.push_back(p);
  return m.build();
}

void BM_MixEightVoices(benchmark::State& state) {
  const auto card = state.range(0) == 44100 ? kelvo::platform::CardKind::Sb16 : kelvo::platform::CardKind::SbPro;
  kelvo::ModuleRenderer r(eight_voices(), card, std::uint16_t(state.range(0)));
  const std::uint32_t second = r.format().rate_hz;
  for (auto _ : state) benchmark::DoNotOptimize(r.render(second));
  // items = seconds of music.
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items/s = seconds of music per second");
}
BENCHMARK(BM_MixEightVoices)->Arg(44100)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
