/*
 * Measures rendered PCM. pcm_to_float turns 8-bit unsigned or 16-bit signed bytes into -1..1
 * floats; measure_levels takes peak, RMS and clipping from all samples, then builds a 20 ms
 * loudness envelope with loudness_envelope to find quiet stretches. correlation compares two
 * series such as two envelopes.
 */
#include "tools/modimage/pcm_levels.h"

#include <algorithm>
#include <cmath>

namespace kelvo::modimage {

std::vector<float> pcm_to_float(std::span<const std::uint8_t> bytes, const PcmFormat& format) {
  std::vector<float> out;
  if (format.bits == 16) {
    out.reserve(bytes.size() / 2);
    // An odd last byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<float>(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8)) / 32768.0f);
  } else {
    out.reserve(bytes.size());
    // Byte 0 gives -1, 128 gives 0, 255 gives 127/128.
    for (std::uint8_t b : bytes) out.push_back((static_cast<float>(b) - 128.0f) / 128.0f);
  }
  return out;
}

std::vector<double> loudness_envelope(std::span<const float> samples, int channels, std::size_t window_frames) {
  std::vector<double> env;
  // channels must be non-zero; a trailing partial frame and a last partial window are left out.
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  for (std::size_t start = 0; start + window_frames <= frames; start += window_frames) {
    double sum = 0;
    for (std::size_t f = start; f < start + window_frames; ++f) {
      double mono = 0;
      for (int c = 0; c < channels; ++c) mono += samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
      // Channels are averaged before squaring, so opposite-phase channels cancel.
      mono /= channels;
      sum += mono * mono;
    }
    env.push_back(std::sqrt(sum / static_cast<double>(window_frames)));
  }
  return env;
}

LevelReport measure_levels(std::span<const std::uint8_t> bytes, const PcmFormat& format) {
  LevelReport r;
  const auto samples = pcm_to_float(bytes, format);
  if (samples.empty() || format.rate_hz == 0) return r;
  double sum = 0;
  std::size_t clipped = 0;
  // The top rail is the largest positive code: 32767/32768 for 16-bit, 127/128 for 8-bit; samples
  // at or past either rail count.
  const float rail_low = -1.0f, rail_high = format.bits == 16 ? 32767.0f / 32768.0f : 127.0f / 128.0f;
  for (float s : samples) {
    r.peak = std::max(r.peak, static_cast<double>(std::abs(s)));
    sum += static_cast<double>(s) * s;
    clipped += (s <= rail_low || s >= rail_high);
  }
  r.rms = std::sqrt(sum / static_cast<double>(samples.size()));
  r.clipped_share = static_cast<double>(clipped) / static_cast<double>(samples.size());
  // rate / 50 frames is 20 ms: 44100 Hz gives 882 frames. Truncation makes 11025 Hz windows 220
  // frames, slightly short of 20 ms, while the result below still counts 0.02 s a window.
  const std::size_t window = std::max<std::size_t>(1, format.rate_hz / 50);
  const auto env = loudness_envelope(samples, format.channels, window);
  // -48 dBFS is an RMS amplitude of about 0.004.
  const double quiet = std::pow(10.0, -48.0 / 20);
  std::size_t run = 0, longest = 0, quiet_windows = 0;
  for (double e : env) {
    // Any window at or above the threshold resets the run.
    run = e < quiet ? run + 1 : 0;
    quiet_windows += e < quiet;
    longest = std::max(longest, run);
  }
  r.longest_quiet_s = static_cast<double>(longest) * 0.02;
  r.quiet_share = env.empty() ? 0 : static_cast<double>(quiet_windows) / static_cast<double>(env.size());
  return r;
}

double correlation(std::span<const double> a, std::span<const double> b) {
  const std::size_t n = std::min(a.size(), b.size());
  // Fewer than two common points, or a constant series, gives 0 rather than a division by zero.
  if (n < 2) return 0;
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= static_cast<double>(n);
  mb /= static_cast<double>(n);
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

}  // namespace kelvo::modimage
