// Scan-out of the reader's 80x30 text frame against a plain copy of a frame
// of the same size (640x480, 4 bytes a pixel). The ratio benchmark measures
// both in one loop, so they see the same machine load; the goal is at most 3.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>

#include "platform/machine.h"
#include "platform/vga/vga.h"

namespace {

using kelvo::platform::FarPtr;
using kelvo::platform::Frame;
using kelvo::platform::Machine;
using kelvo::platform::Vga;

// A VGA in the reader's 80x30 mode (two font blocks, bright backgrounds)
// with every cell different.
struct TextScreen {
  Machine m;
  Vga vga{m};

  TextScreen() {
    auto crtc = [&](std::uint8_t i, std::uint8_t v) { m.out8(0x3D4, i), m.out8(0x3D5, v); };
    constexpr std::uint8_t kTable[25] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0x0B, 0x3E, 0x00,
                                         0x4F, 0x1D, 0x1E, 0x00, 0x00, 0x00, 0x00, 0xEA, 0xAC,
                                         0xDF, 0x28, 0x1F, 0xE7, 0x04, 0xA3, 0xFF};
    m.out8(0x3C4, 0x03), m.out8(0x3C5, 0x04);
    m.out8(0x3C4, 0x01), m.out8(0x3C5, 0x01);
    m.out8(0x3C2, 0xE3);
    crtc(0x11, 0x0E);
    for (std::uint8_t i = 0; i < 25; ++i) crtc(i, kTable[i]);
    m.in8(0x3DA);
    m.out8(0x3C0, 0x10), m.out8(0x3C0, 0x00);  // text, 8-dot, bright backgrounds
    m.out8(0x3C0, 0x20);
    for (std::uint32_t i = 0; i < 0x2000; ++i) vga.memory().poke(2, 0x4000 + i, std::uint8_t(i * 7));
    for (std::uint16_t cell = 0; cell < 2400; ++cell) {
      m.write8(FarPtr{std::uint16_t(cell * 2), 0xB800}, std::uint8_t(cell));
      m.write8(FarPtr{std::uint16_t(cell * 2 + 1), 0xB800}, std::uint8_t(cell * 13));
    }
  }
};

void BM_Scanout80x30(benchmark::State& state) {
  TextScreen screen;
  Frame frame;
  for (auto _ : state) {
    screen.vga.render(frame);
    benchmark::DoNotOptimize(frame.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Scanout80x30);

void BM_Copy640x480(benchmark::State& state) {
  std::vector<std::uint32_t> from(640 * 480, 0xFF123456u), to(640 * 480);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Copy640x480);

// The picture modes, through the BIOS mode set, with memory full of a pattern.
void BM_ScanoutGraphics(benchmark::State& state) {
  Machine m;
  Vga vga{m};
  kelvo::platform::Regs r;
  r.ax = std::uint16_t(state.range(0));
  m.int86(0x10, r);
  for (int p = 0; p < 4; ++p)
    for (std::uint32_t i = 0; i < 0x10000; ++i)
      vga.memory().poke(p, i, std::uint8_t(i * 37 + std::uint32_t(p) * 11));
  Frame frame;
  for (auto _ : state) {
    vga.render(frame);
    benchmark::DoNotOptimize(frame.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(r.ax == 0x12 ? "mode 12h" : "mode 13h");
}
BENCHMARK(BM_ScanoutGraphics)->Arg(0x12)->Arg(0x13);

// This thread's processor time in ns: on a shared, loaded machine wall time
// also counts the other processes' turns.
std::int64_t thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Both in one loop; counters: processor ns per frame for each, and their ratio.
void BM_ScanoutToCopyRatio(benchmark::State& state) {
  TextScreen screen;
  Frame frame;
  std::vector<std::uint32_t> from(640 * 480, 0xFF123456u), to(640 * 480);
  std::int64_t scan = 0, copy = 0, n = 0;
  for (auto _ : state) {
    const std::int64_t t0 = thread_cpu_ns();
    screen.vga.render(frame);
    benchmark::DoNotOptimize(frame.pixels.data());
    benchmark::ClobberMemory();
    const std::int64_t t1 = thread_cpu_ns();
    std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    const std::int64_t t2 = thread_cpu_ns();
    scan += t1 - t0;
    copy += t2 - t1;
    ++n;
  }
  const double scan_ns = double(scan) / double(n);
  const double copy_ns = double(copy) / double(n);
  state.counters["scanout_ns"] = scan_ns;
  state.counters["copy_ns"] = copy_ns;
  state.counters["ratio"] = scan_ns / copy_ns;
}
BENCHMARK(BM_ScanoutToCopyRatio);

}  // namespace
