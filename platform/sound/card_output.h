// What a sound card's DAC produces: the bytes it took from its DMA channel, in
// the card's own format, as it plays them. Sinks receive them in order.
#pragma once

#include <cstdint>
#include <span>

namespace kelvo::platform {

struct CardFormat {
  std::uint32_t rate_hz = 0;  // frames per second
  std::uint8_t channels = 1;  // 1 mono, 2 stereo (left first)
  std::uint8_t bits = 8;      // 8: unsigned, 80h silence; 16: signed little-endian
  std::uint32_t frame_bytes() const { return std::uint32_t(channels) * bits / 8; }
  std::uint8_t silence_byte() const { return bits == 8 ? 0x80 : 0x00; }
  friend bool operator==(const CardFormat&, const CardFormat&) = default;
};

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // `bytes` is a whole number of frames of `format`.
  virtual void played(const CardFormat& format, std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace kelvo::platform
