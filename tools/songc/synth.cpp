#include "tools/songc/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace kelvo::songc {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Band-limited additive forms of the classic waves at phase p (cycles), with
// harmonics up to `count`: aliasing-free, so a note played back far above the
// root does not whistle.
double additive(Wave wave, double p, int count) {
  double sum = 0;
  switch (wave) {
    case Wave::kSine:
      return std::sin(kTwoPi * p);
    case Wave::kSaw:
      for (int k = 1; k <= count; ++k) sum += std::sin(kTwoPi * k * p) / k;
      return sum * (2 / std::numbers::pi);
    case Wave::kSquare:
      for (int k = 1; k <= count; k += 2) sum += std::sin(kTwoPi * k * p) / k;
      return sum * (4 / std::numbers::pi);
    case Wave::kTriangle:
      for (int k = 1, s = 1; k <= count; k += 2, s = -s) sum += s * std::sin(kTwoPi * k * p) / (k * k);
      return sum * (8 / (std::numbers::pi * std::numbers::pi));
    case Wave::kNoise:
      break;
  }
  return 0;
}

struct Noise {
  std::uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;  // a fixed LCG: the same bytes every build
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
  }
};

// Renders one layer into `out`. For a looped sample, the pitch inside the loop
// is snapped to a whole number of cycles per loop so the loop is periodic.
void render_layer(const SampleDesign& d, const Layer& l, std::vector<double>& out) {
  const double rate = d.rate_hz;
  const bool looped = d.loop_end > d.loop_start;
  const double loop_len = looped ? d.loop_end - d.loop_start : 0;
  double base = l.freq_hz * std::pow(2.0, l.detune_cents / 1200);
  if (looped && l.wave != Wave::kNoise) {
    const double cycles = std::max(1.0, std::round(base * loop_len / rate));
    base = cycles * rate / loop_len;
  }
  const int max_partials = std::max(1, static_cast<int>(rate / 2 / std::max(base, 1.0)));
  const int partials = l.partials > 0 ? std::min(l.partials, max_partials) : max_partials;
  Noise noise{l.seed};
  double phase = 0, mod_phase = 0, low = 0, high_in = 0, high = 0;
  const double lp_a = l.lowpass_hz > 0 ? 1 - std::exp(-kTwoPi * l.lowpass_hz / rate) : 1;
  const double hp_a = l.highpass_hz > 0 ? std::exp(-kTwoPi * l.highpass_hz / rate) : 0;
  for (std::uint32_t i = 0; i < d.length; ++i) {
    const double t_ms = 1000.0 * i / rate;
    // A looped sample holds its start-of-loop state steady inside the loop.
    const double env_t = looped ? std::min(t_ms, 1000.0 * d.loop_start / rate) : t_ms;
    double env = l.attack_ms > 0 ? std::min(1.0, env_t / l.attack_ms) : 1.0;
    if (l.decay_ms > 0) env *= l.sustain + (1 - l.sustain) * std::exp(-env_t / l.decay_ms);
    double freq = base;
    if (l.end_freq_hz > 0 && l.sweep_ms > 0 && !looped)
      freq = l.end_freq_hz + (base - l.end_freq_hz) * std::exp(-t_ms / l.sweep_ms);
    double v;
    if (l.wave == Wave::kNoise) {
      v = noise.next();
    } else if (l.fm_ratio > 0) {
      const double index = l.fm_decay_ms > 0 ? l.fm_index * std::exp(-env_t / l.fm_decay_ms) : l.fm_index;
      v = std::sin(kTwoPi * phase + index * std::sin(kTwoPi * mod_phase));
      mod_phase += (looped ? std::round(freq * l.fm_ratio * loop_len / rate) / loop_len : freq * l.fm_ratio / rate);
      mod_phase -= std::floor(mod_phase);
    } else {
      v = additive(l.wave, phase, partials);
    }
    phase += freq / rate;
    phase -= std::floor(phase);
    low += lp_a * (v - low);
    v = l.lowpass_hz > 0 ? low : v;
    if (l.highpass_hz > 0) {
      high = hp_a * (high + v - high_in);
      high_in = v;
      v = high;
    }
    out[i] += v * env * l.amp;
  }
}

}  // namespace

std::vector<std::uint8_t> synthesise(const SampleDesign& d) {
  if (d.rate_hz < 1000 || d.rate_hz > 65535) throw std::invalid_argument("sample rate out of range");
  if (d.loop_end != 0 && (d.loop_end > d.length || d.loop_start >= d.loop_end))
    throw std::invalid_argument("loop outside the sample");
  std::vector<double> mix(d.length, 0.0);
  for (const Layer& l : d.layers) render_layer(d, l, mix);
  const bool looped = d.loop_end > d.loop_start;
  if (looped) {
    // Filters and noise are not exactly periodic; cross-fade the loop's tail
    // into what precedes the loop start, so the jump back is seamless.
    const std::uint32_t loop_len = d.loop_end - d.loop_start;
    const std::uint32_t fade = std::min({loop_len / 4, d.loop_start, 512u});
    for (std::uint32_t k = 0; k < fade; ++k) {
      const double w = static_cast<double>(k + 1) / (fade + 1);
      const std::uint32_t i = d.loop_end - fade + k;
      const std::uint32_t j = d.loop_start - fade + k;
      mix[i] = mix[i] * (1 - w) + mix[j] * w;
    }
  } else if (d.fade_out_ms > 0) {
    const auto fade = std::min<std::uint32_t>(d.length, static_cast<std::uint32_t>(d.fade_out_ms * d.rate_hz / 1000));
    for (std::uint32_t k = 0; k < fade; ++k) mix[d.length - 1 - k] *= static_cast<double>(k) / fade;
  }
  double gain = d.gain;
  if (d.peak > 0) {
    double m = 0;
    for (double v : mix) m = std::max(m, std::abs(v));
    if (m > 0) gain = d.peak / m;
  }
  std::vector<std::uint8_t> bytes(d.length);
  for (std::uint32_t i = 0; i < d.length; ++i) {
    const double v = std::clamp(mix[i] * gain, -1.0, 1.0);
    bytes[i] = static_cast<std::uint8_t>(std::clamp<long>(std::lround(128 + v * 127), 0, 255));
  }
  return bytes;
}

}  // namespace kelvo::songc
