/*
 * Decodes the card's sample bytes into interleaved stereo floats, frame by frame, reading each
 * frame at its byte offset.
 */
#include "frontend/web/card_samples.h"

namespace kelvo::frontend::web {

void append_stereo_floats(const platform::CardFormat& format, std::span<const std::uint8_t> bytes,
                          std::vector<float>& out) {
  const std::uint32_t frame_bytes = format.frame_bytes();
  // A zero frame size appends nothing and avoids dividing by zero; bytes past the last whole frame
  // are ignored.
  if (frame_bytes == 0) return;
  const std::size_t frames = bytes.size() / frame_bytes;
  out.reserve(out.size() + frames * 2);
  auto sample = [&](std::size_t at) -> float {
    if (format.bits == 16) {
      const auto v = std::int16_t(std::uint16_t(bytes[at] | (bytes[at + 1] << 8)));
      return float(v) / 32768.0f;
    }
    // 8-bit: 00h gives -1, 80h gives 0, FFh gives 127/128.
    return float(int(bytes[at]) - 0x80) / 128.0f;
  };
  const std::size_t sample_bytes = format.bits / 8;
  for (std::size_t f = 0; f < frames; ++f) {
    const std::size_t at = f * frame_bytes;
    const float left = sample(at);
    const float right = format.channels == 2 ? sample(at + sample_bytes) : left;
    out.push_back(left);
    out.push_back(right);
  }
}

}  // namespace kelvo::frontend::web
