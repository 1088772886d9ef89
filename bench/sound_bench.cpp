// Seconds of music the kit mixes per second of CPU: 8 looping voices
// through the whole chain (player, mixer, card, DMA) into the card's output.
#include <benchmark/benchmark.h>

#include "kit/gus_player.h"
#include "music/module_renderer.h"
#include "platform/sound/gf1_card.h"
#include "platform/sound/sound_hardware.h"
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

// The same song through the GUS kit and the GF1 card at 44100 Hz: the chain
// the reader runs on a GUS, against the SB16 chain above.
void BM_GusChainEightVoices(benchmark::State& state) {
  kelvo::ModuleRenderer r(eight_voices(), kelvo::platform::CardKind::Gus);
  const std::uint32_t second = r.format().rate_hz;
  for (auto _ : state) benchmark::DoNotOptimize(r.render(second));
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items/s = seconds of music per second");
}
BENCHMARK(BM_GusChainEightVoices)->Unit(benchmark::kMillisecond);

// The GF1's own mix: 14 looping, interpolated voices (the card's full count
// at 44100 Hz), one second per iteration.
void BM_Gf1MixFourteenVoices(benchmark::State& state) {
  using namespace kelvo;
  platform::Machine m;
  platform::SoundHardware hw(m, *platform::parse_sound_option("gus"));
  auto& card = static_cast<platform::Gf1Card&>(*hw.card());
  kit::Gf1Ports ports(m);
  ports.set_port(0x240);
  ports.write8(0x4C, 0x03);
  for (std::uint32_t a = 0; a < 8000; ++a) ports.poke(a, std::uint8_t(((a * 13) % 120) - 60));
  for (int v = 0; v < 14; ++v) {
    ports.select_voice(v);
    ports.write16(0x01, std::uint16_t(400 + 37 * v) & 0xFFFE);
    ports.write_address(0x02, 2000);
    ports.write_address(0x04, 8000);
    ports.write_address(0x0A, std::uint32_t(v) * 300);
    ports.write16(0x09, 0xE000);
    ports.write8(0x0C, std::uint8_t(v % 16));
    ports.write8(0x00, 0x08);
  }
  std::vector<std::int16_t> out(2 * 44100);
  for (auto _ : state) {
    card.mix(out, 44100);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items/s = seconds of 14 voices per second");
}
BENCHMARK(BM_Gf1MixFourteenVoices)->Unit(benchmark::kMillisecond);

}  // namespace
