// Builds small ProTracker modules in memory for the converter tests, the
// reference check and the benchmark.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::testing {

// Amiga periods of finetune 0 for C-1 to B-3 (ProTracker's notes C-1..B-3).
inline int amiga_period(int octave, int semitone) {
  // These are the three octaves that ProTracker notes cover, twelve semitones each, with the
  // highest period (the lowest note) first.
  static const int periods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                  428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                  214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
  // Valid only for octave 1..3 and semitone 0..11; for example, octave 2, semitone 0 gives index
  // 12 and period 428.
  return periods[(octave - 1) * 12 + semitone];
}

struct ModSample {
  std::string name;
  std::vector<std::int8_t> data;  // even length
  int finetune = 0;               // nibble
  int volume = 64;
  int loop_start = 0;             // bytes, even
  // The fields are kept in bytes here; bytes() halves them into the header's 16-bit words.
  int loop_length = 0;            // bytes, even; 0 = no loop
};

class ModBuilder {
 public:
  explicit ModBuilder(int channels = 4, std::string signature = "M.K.")
      : channels_(channels), signature_(std::move(signature)) {}

  // Sample numbers run 1..31 as in the module and map to slots 0..30.
  ModSample& sample(int number) { return samples_[static_cast<std::size_t>(number - 1)]; }
  std::vector<std::uint8_t>& order() { return order_; }

  // Appends empty 64-row patterns until pattern exists, so cells can be set in any order.
  void cell(int pattern, int row, int channel, int sample, int period, int effect = 0, int param = 0) {
    while (static_cast<int>(patterns_.size()) <= pattern)
      patterns_.emplace_back(static_cast<std::size_t>(64 * channels_), std::array<std::uint8_t, 4>{});
    // Packs the 4-byte cell with the sample number split across the high nibbles. For example,
    // sample 17, period 428, effect Ch and param 40h give 11h, ACh, 1Ch, 40h.
    patterns_[static_cast<std::size_t>(pattern)][static_cast<std::size_t>(row * channels_ + channel)] = {
        static_cast<std::uint8_t>((sample & 0xF0) | ((period >> 8) & 0x0F)), static_cast<std::uint8_t>(period & 0xFF),
        static_cast<std::uint8_t>(((sample & 0x0F) << 4) | (effect & 0x0F)), static_cast<std::uint8_t>(param)};
  }

  std::vector<std::uint8_t> bytes() const {
    // The 1084-byte header holds a 20-byte title, 31 sample headers of 30 bytes, the song length,
    // one more byte, 128 order entries and the 4-byte signature at offset 1080.
    std::vector<std::uint8_t> out(1084, 0);
    std::copy_n("test module", 11, out.begin());
    for (int s = 0; s < 31; ++s) {
      const ModSample& smp = samples_[static_cast<std::size_t>(s)];
      const std::size_t h = 20 + 30 * static_cast<std::size_t>(s);
      std::copy_n(smp.name.begin(), std::min<std::size_t>(smp.name.size(), 22), out.begin() + static_cast<long>(h));
      put16be(out, h + 22, static_cast<int>(smp.data.size() / 2));
      out[h + 24] = static_cast<std::uint8_t>(smp.finetune & 15);
      out[h + 25] = static_cast<std::uint8_t>(smp.volume);
      put16be(out, h + 26, smp.loop_start / 2);
      // A sample without a loop gets a loop length of one word.
      put16be(out, h + 28, smp.loop_length ? smp.loop_length / 2 : 1);
    }
    out[950] = static_cast<std::uint8_t>(order_.size());
    out[951] = 127;
    std::copy(order_.begin(), order_.end(), out.begin() + 952);
    std::copy_n(signature_.begin(), 4, out.begin() + 1080);
    int count = 0;
    // Only patterns 0 up to the highest one the order uses are written. Any that cell() never
    // touched come out as zero rows, and built patterns past that count are dropped.
    for (std::uint8_t p : order_) count = std::max(count, p + 1);
    for (int p = 0; p < count; ++p) {
      if (p < static_cast<int>(patterns_.size())) {
        for (const auto& c : patterns_[static_cast<std::size_t>(p)]) out.insert(out.end(), c.begin(), c.end());
      } else {
        out.insert(out.end(), static_cast<std::size_t>(64 * channels_ * 4), 0);
      }
    }
    // All 31 samples' data follows the patterns in slot order, matching the lengths written in the
    // headers.
    for (const ModSample& smp : samples_)
      for (std::int8_t b : smp.data) out.push_back(static_cast<std::uint8_t>(b));
    return out;
  }

 private:
  static void put16be(std::vector<std::uint8_t>& out, std::size_t at, int v) {
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v);
  }
  int channels_;
  std::string signature_;
  std::array<ModSample, 31> samples_{};
  std::vector<std::uint8_t> order_;
  std::vector<std::vector<std::array<std::uint8_t, 4>>> patterns_;
};

// A looped tone of `cycle` bytes per period for test samples.
inline std::vector<std::int8_t> square_wave(int length, int cycle, int amplitude = 100) {
  std::vector<std::int8_t> v(static_cast<std::size_t>(length));
  // The first half of each cycle is positive; for example, cycle 4 gives +a, +a, -a, -a.
  for (int i = 0; i < length; ++i) v[static_cast<std::size_t>(i)] = static_cast<std::int8_t>((i % cycle) < cycle / 2 ? amplitude : -amplitude);
  return v;
}

}  // namespace kelvo::testing
