// Seconds of music mixed per second of CPU: our card, kit, mixer and player
// against libxmp and libopenmpt rendering the same 8-channel module at the
// same rate without interpolation, in the same run, with the ratios printed
// at the end. The goal: at least twice libxmp's speed.
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "music/module_renderer.h"
#include "tests/support/mod_builder.h"
#include "tools/modimage/module_image_writer.h"
#include "tools/modimage/protracker.h"

namespace {

using kelvo::testing::amiga_period;

// Each iteration renders two virtual seconds, so every engine is asked for 2 × rate stereo frames
// (88200 at 44100 Hz) and the music counter grows by 2 per iteration.
constexpr double kSecondsPerIteration = 2;

// Eight channels that all sound all the time: looped samples of different
// lengths, notes across three octaves, volume slides and vibrato.
std::vector<std::uint8_t> bench_module() {
  // Four samples of 2048, 4096, 6144 and 8192 bytes; each loops from byte 256 to its end, so no
  // voice falls silent while the song plays.
  kelvo::testing::ModBuilder mod(8, "8CHN");
  for (int s = 1; s <= 4; ++s) {
    mod.sample(s).data = kelvo::testing::square_wave(2048 * s, 16 * s, 60);
    mod.sample(s).loop_start = 256;
    // The loop ends at the last byte: for s = 3, 256 + (6144 − 256) = 6144.
    mod.sample(s).loop_length = 2048 * s - 256;
    mod.sample(s).volume = 40;
  }
  mod.order() = {0, 1, 0, 1};
  // A note every fourth row on all eight channels: the sample cycles 1..4 with channel and row;
  // rows divisible by 8 take effect 0xA with 0x01, the others effect 0x4 with 0x34 (row 8 gets the
  // first, row 4 the second).
  for (int p = 0; p < 2; ++p)
    for (int r = 0; r < 64; r += 4)
      for (int ch = 0; ch < 8; ++ch)
        mod.cell(p, r, ch, 1 + (ch + r / 4) % 4, amiga_period(1 + (ch + p) % 3, (r / 4 * 5 + ch * 2) % 12),
                 r % 8 ? 0x4 : 0xA, r % 8 ? 0x34 : 0x01);
  return mod.bytes();
}

// Built once on first use and shared, so building the module stays outside the timed loops and all
// three engines read the same bytes.
const std::vector<std::uint8_t>& module_bytes() {
  static const std::vector<std::uint8_t> bytes = bench_module();
  return bytes;
}

// kIsRate divides the summed seconds by the run's time, giving seconds of music per second.
void report(benchmark::State& state, double seconds) {
  state.counters["music_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void BM_Ours(benchmark::State& state) {
  const auto rate = static_cast<std::uint16_t>(state.range(0));
  // The module goes through the Protracker converter and the image writer, then plays on an
  // emulated SB16 at the benchmark's rate.
  const auto image = kelvo::modimage::write_module_image(kelvo::modimage::convert_protracker(module_bytes()).song);
  kelvo::ModuleRenderer renderer(image, kelvo::platform::CardKind::Sb16, rate);
  if (!renderer.ok()) {
    state.SkipWithError("the player refused the module");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    auto pcm = renderer.render(static_cast<std::uint32_t>(kSecondsPerIteration * rate));
    benchmark::DoNotOptimize(pcm.data());
    seconds += kSecondsPerIteration;
  }
  report(state, seconds);
}

void BM_Libxmp(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  // auto without & copies the module, so libxmp works on a vector of its own.
  auto bytes = module_bytes();
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())) != 0 || xmp_start_player(ctx, rate, 0) != 0) {
    state.SkipWithError("libxmp refused the module");
    xmp_free_context(ctx);
    return;
  }
  xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
  // Interleaved left and right int16 values: 2 × 44100 frames × 2 channels = 176400 values at
  // 44100 Hz.
  std::vector<std::int16_t> buffer(static_cast<std::size_t>(kSecondsPerIteration * rate) * 2);
  double seconds = 0;
  for (auto _ : state) {
    // libxmp takes the length in bytes, hence two bytes per int16 value.
    xmp_play_buffer(ctx, buffer.data(), static_cast<int>(buffer.size() * 2), 0);  // 0: loop for ever
    benchmark::DoNotOptimize(buffer.data());
    seconds += kSecondsPerIteration;
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  report(state, seconds);
}

void BM_Libopenmpt(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const auto& bytes = module_bytes();
  openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr);
  if (!mod) {
    state.SkipWithError("libopenmpt refused the module");
    return;
  }
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);  // nearest
  // A repeat count of −1 makes the song repeat without end, so every read fills the whole buffer.
  openmpt_module_set_repeat_count(mod, -1);
  std::vector<std::int16_t> buffer(static_cast<std::size_t>(kSecondsPerIteration * rate) * 2);
  double seconds = 0;
  for (auto _ : state) {
    // The count is in stereo frames, half the number of int16 values.
    openmpt_module_read_interleaved_stereo(mod, rate, buffer.size() / 2, buffer.data());
    benchmark::DoNotOptimize(buffer.data());
    seconds += kSecondsPerIteration;
  }
  openmpt_module_destroy(mod);
  report(state, seconds);
}

// Argument 44100 or 20000 yields run names such as "BM_Ours/44100", which print_ratios looks up.
BENCHMARK(BM_Ours)->Arg(44100)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxmp)->Arg(44100)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libopenmpt)->Arg(44100)->Arg(20000)->Unit(benchmark::kMillisecond);

// Keeps each run's music seconds per CPU second to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Prints the usual console lines first, then records music_s by run name for each run that did
  // not fail.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("music_s");
      if (it != run.counters.end() && !run.error_occurred) speed_[run.benchmark_name()] = it->second.value;
    }
  }
  // An engine with no recorded speed reads as 0, and a ratio over a zero speed prints as 0.
  void print_ratios() const {
    for (const char* rate : {"44100", "20000"}) {
      const auto get = [&](const std::string& engine) {
        const auto it = speed_.find("BM_" + engine + "/" + rate);
        return it == speed_.end() ? 0.0 : it->second;
      };
      const double ours = get("Ours"), xmp = get("Libxmp"), mpt = get("Libopenmpt");
      std::printf("%s Hz stereo, 8 voices: ours %.0f s/s, libxmp %.0f s/s, libopenmpt %.0f s/s; ours/libxmp %.2f, ours/libopenmpt %.2f\n",
                  rate, ours, xmp, mpt, xmp > 0 ? ours / xmp : 0, mpt > 0 ? ours / mpt : 0);
    }
  }

 private:
  std::map<std::string, double> speed_;
};

}  // namespace

// The reporter has to outlive the runs so the ratios can be printed once all engines have
// finished.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
