// The display's per-frame costs: one step of a 256-colour fade and the clock.
#include <benchmark/benchmark.h>

#include <array>

#include "display/fade_state.h"
#include "platform/pc.h"
#include "program/program.h"

namespace {

// The arithmetic of one fade step over 768 components.
void BM_FadeStep768(benchmark::State& state) {
  kelvo::FadeState<768> fade;
  std::array<std::uint8_t, 768> from{}, target;
  for (std::size_t i = 0; i < target.size(); ++i) target[i] = std::uint8_t(i % 64);
  int steps = 0;
  for (auto _ : state) {
    if (steps++ % 32 == 0) fade.start(from, target);
    fade.advance();
    benchmark::DoNotOptimize(fade.shown.data());
  }
  state.SetItemsProcessed(state.iterations() * 768);
}
BENCHMARK(BM_FadeStep768);

// The same step with its 768 writes to the emulated DAC's data port.
void BM_FadeStep768WithDacWrites(benchmark::State& state) {
  kelvo::platform::PC pc;
  kelvo::FadeState<768> fade;
  std::array<std::uint8_t, 768> from{}, target;
  for (std::size_t i = 0; i < target.size(); ++i) target[i] = std::uint8_t(i % 64);
  int steps = 0;
  for (auto _ : state) {
    if (steps++ % 32 == 0) fade.start(from, target);
    fade.advance();
    pc.machine.out8(0x3C8, 0);
    for (std::uint8_t v : fade.shown) pc.machine.out8(0x3C9, v);
  }
  state.SetItemsProcessed(state.iterations() * 768);
}
BENCHMARK(BM_FadeStep768WithDacWrites);

kelvo::platform::PcOptions clock_options() {
  kelvo::platform::PcOptions options;
  options.clock_hms = std::array<int, 3>{12, 34, 56};
  return options;
}

// A forced draw: three CMOS reads and twelve character writes.
void BM_DrawClockForced(benchmark::State& state) {
  kelvo::platform::PC pc(clock_options());
  kelvo::Program program(pc);
  for (auto _ : state) program.display.draw_clock(1);
}
BENCHMARK(BM_DrawClockForced);

// The call of nearly every frame: the seconds have not changed.
void BM_DrawClockSameSecond(benchmark::State& state) {
  kelvo::platform::PC pc(clock_options());
  kelvo::Program program(pc);
  pc.cmos.set_raw(0x00, 0x56);
  program.display.draw_clock(1);
  for (auto _ : state) program.display.draw_clock(0);
}
BENCHMARK(BM_DrawClockSameSecond);

}  // namespace
