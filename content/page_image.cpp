#include "content/page_image.h"

#include <algorithm>

namespace kelvo {

std::size_t unpack_rle(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out) {
  std::size_t in = 0;
  std::size_t written = 0;
  const auto emit_room = [&](std::size_t want) { return std::min(want, out.size() - written); };
  while (in < packed.size()) {
    const std::uint8_t c = packed[in++];
    if (c & 0x80) {
      if (in == packed.size()) break;  // the run's value is missing
      const std::uint8_t v = packed[in++];
      const std::size_t n = emit_room(c & 0x7Fu);
      std::fill_n(out.begin() + std::ptrdiff_t(written), n, v);
      written += n;
    } else {
      const std::size_t held = std::min<std::size_t>(c, packed.size() - in);
      const std::size_t n = emit_room(held);
      std::copy_n(packed.begin() + std::ptrdiff_t(in), n, out.begin() + std::ptrdiff_t(written));
      written += n;
      in += held;
    }
  }
  return written;
}

void fill_blank_planes(std::span<std::uint8_t, kPlaneBytes> planes, std::uint16_t archive_key) {
  const auto key_low = std::uint8_t(archive_key);
  const auto key_high = std::uint8_t(archive_key >> 8);
  std::fill_n(planes.begin(), kPageCells, std::uint8_t(kBlankCharacter ^ key_low));
  std::fill_n(planes.begin() + kPageCells, kPageCells, std::uint8_t(kBlankStoredAttribute ^ key_high));
}

void decode_page(std::span<const std::uint8_t, kPlaneBytes> planes, std::uint16_t archive_key, PageImage& page) {
  const auto key_low = std::uint8_t(archive_key);
  const auto key_high = std::uint8_t(archive_key >> 8);
  for (std::size_t k = 0; k < kPageCells; ++k) {
    page[2 * k] = std::uint8_t(planes[k] ^ key_low);
    page[2 * k + 1] = stored_to_screen(std::uint8_t(planes[kPageCells + k] ^ key_high));
  }
}

}  // namespace kelvo
