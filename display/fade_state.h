// The working state of a palette fade over N DAC components, in component
// order (red, green, blue of entry 0, then entry 1, ...).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kelvo {

template <std::size_t N>
struct FadeState {
  static constexpr int kSteps = 32;  // 32 steps of 1/32 of the distance: 32 x 8 = 256

  std::array<std::uint8_t, N> shown{};   // last written to the DAC, 0..63
  std::array<std::uint16_t, N> value{};  // 8.8 fixed point, integer part = DAC value
  std::array<std::int16_t, N> step{};    // 8.8 change per frame

  // From the colours read back from the DAC towards the target.
  void start(std::span<const std::uint8_t, N> from, std::span<const std::uint8_t, N> target) {
    for (std::size_t i = 0; i < N; ++i) {
      shown[i] = from[i];
      value[i] = std::uint16_t(from[i] << 8);
      step[i] = std::int16_t((int(target[i]) - int(from[i])) * 8);
    }
  }

  // One frame's move. The 16-bit sum wraps; with 6-bit values it never needs
  // to, and after 32 steps the high byte is exactly the target.
  void advance() {
    for (std::size_t i = 0; i < N; ++i) {
      value[i] = std::uint16_t(value[i] + std::uint16_t(step[i]));
      shown[i] = std::uint8_t(value[i] >> 8);
    }
  }
};

}  // namespace kelvo
