// The cost of the machine's check points on a booted PC: every port access
// and every byte through a device window runs the timed devices and the
// interrupt controller, so this is the floor under all emulated work.
#include <benchmark/benchmark.h>

#include "platform/pc.h"

namespace kelvo::platform {
namespace {

PcOptions bench_options() {
  PcOptions o;
  o.clock_hms = std::array<int, 3>{12, 0, 0};
  o.sound.card = CardKind::None;
  return o;
}

// A port read nobody answers: the bare check point.
void BM_PortRead(benchmark::State& state) {
  PC pc(bench_options());
  for (auto _ : state) benchmark::DoNotOptimize(pc.machine.in8(0x80));
}
BENCHMARK(BM_PortRead);

// The CMOS seconds as the reader's clock reads them: index out, data in.
void BM_CmosSecondsRead(benchmark::State& state) {
  PC pc(bench_options());
  for (auto _ : state) {
    pc.machine.out8(0x70, 0x00);
    benchmark::DoNotOptimize(pc.machine.in8(0x71));
  }
}
BENCHMARK(BM_CmosSecondsRead);

// A whole 80x30 text screen written cell by cell through the B800h window.
void BM_TextScreenWrite(benchmark::State& state) {
  PC pc(bench_options());
  for (auto _ : state)
    for (std::uint16_t cell = 0; cell < 2400; ++cell) pc.machine.write16(FarPtr{std::uint16_t(cell * 2), 0xB800}, 0x0741);
  state.SetItemsProcessed(state.iterations() * 4800);
}
BENCHMARK(BM_TextScreenWrite);

// One virtual second of an idle machine: timer ticks with the BIOS handler,
// retraces, whatever the devices do when nobody asks them anything.
void BM_IdleVirtualSecond(benchmark::State& state) {
  PC pc(bench_options());
  for (auto _ : state) pc.machine.idle_until(pc.machine.now() + kPicosPerSecond);
}
BENCHMARK(BM_IdleVirtualSecond);

}  // namespace
}  // namespace kelvo::platform
