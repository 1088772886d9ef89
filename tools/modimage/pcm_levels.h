// Levels of rendered PCM, to check a song "by ear in numbers": its loudness
// over time, its peaks, how much of it clips and where it falls silent.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kelvo::modimage {

struct PcmFormat {
  std::uint32_t rate_hz = 0;
  int channels = 1;  // 1 or 2, interleaved left first
  int bits = 8;      // 8: unsigned, 80h silence; 16: signed little-endian
};

// Samples as -1..1, channels interleaved as in the bytes.
std::vector<float> pcm_to_float(std::span<const std::uint8_t> bytes, const PcmFormat& format);

// RMS of the channels' mean over consecutive windows of `window_frames`.
std::vector<double> loudness_envelope(std::span<const float> samples, int channels, std::size_t window_frames);

struct LevelReport {
  double peak = 0;             // largest |sample|, 0..1
  double rms = 0;              // over the whole
  double clipped_share = 0;    // of samples at the format's rails
  double longest_quiet_s = 0;  // longest run of 20 ms windows below -48 dBFS
  double quiet_share = 0;      // of 20 ms windows below -48 dBFS
};
LevelReport measure_levels(std::span<const std::uint8_t> bytes, const PcmFormat& format);

// Pearson correlation of two series over their common length.
double correlation(std::span<const double> a, std::span<const double> b);

}  // namespace kelvo::modimage
