// The sample synthesiser: builds an instrument's 8-bit sample from a list of
// layers (oscillators, FM pairs, noise), each with its own pitch sweep,
// envelope and filter, at build time. A looped sample is made exactly
// periodic over its loop, so it sustains without a click.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::songc {

enum class Wave { kSine, kSaw, kSquare, kTriangle, kNoise };

struct Layer {
  Wave wave = Wave::kSine;
  double freq_hz = 261.63;    // pitch at the start
  double end_freq_hz = 0;     // 0: no sweep; else the pitch the sweep falls/rises to
  double sweep_ms = 0;        // time constant of the exponential sweep
  double amp = 1.0;           // linear gain
  double attack_ms = 0;       // linear rise
  double decay_ms = 0;        // exponential fall to `sustain` (time constant); 0 = none
  double sustain = 0.0;       // level the decay falls to
  int partials = 0;           // band-limited waves: harmonics summed; 0 = up to half the rate
  double detune_cents = 0;
  double fm_ratio = 0;        // 0: no frequency modulation; else modulator = ratio x pitch
  double fm_index = 0;        // modulation index at the start
  double fm_decay_ms = 0;     // exponential fall of the index; 0 = constant
  double lowpass_hz = 0;      // one-pole filters; 0 = off
  double highpass_hz = 0;
  std::uint32_t seed = 1;     // noise generator seed
};

struct SampleDesign {
  double rate_hz = 8368;        // the rate the sample is made at (its C-2 rate)
  std::uint32_t length = 0;     // samples
  std::uint32_t loop_start = 0; // samples; loop_end 0 = one-shot
  std::uint32_t loop_end = 0;
  double gain = 1.0;            // applied after mixing the layers
  double peak = 0;              // >0: normalise the sample's peak to this (0 to 1)
  double fade_out_ms = 0;       // one-shot samples: linear fade to silence at the end
  std::vector<Layer> layers;
};

// The sample as unsigned 8-bit bytes (80h = silence), plainly rounded with no
// dither, so that the same design always gives the same bytes.
std::vector<std::uint8_t> synthesise(const SampleDesign& design);

}  // namespace kelvo::songc
