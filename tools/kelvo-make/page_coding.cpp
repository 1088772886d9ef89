/*
 * Packs and unpacks pages and picture records as the reader stores them. pack_rle finds the
 * shortest packet stream by dynamic programming over the data from its end. unpack_rle reverses it
 * up to a byte limit and reports a packet that runs past the stream. page_planes and
 * page_from_planes split a page's cell bytes into two planes XORed with the key's two bytes, and
 * are inverses of each other. scramble_record applies the same two-byte XOR to a picture record in
 * place.
 */
#include "tools/kelvo-make/page_coding.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace kelvo::make {
namespace {
// The 7-bit count field holds at most 127 in either packet kind.
constexpr std::size_t kMaxPacket = 127;
}

Bytes pack_rle(std::span<const std::uint8_t> data) {
  const std::size_t n = data.size();
  // run[i]: how many bytes from i on equal data[i].
  std::vector<std::size_t> run(n + 1, 0);
  // Filled from the end. For example, A A B gives run 2, 1, 1.
  for (std::size_t i = n; i-- > 0;)
    run[i] = (i + 1 < n && data[i + 1] == data[i]) ? run[i + 1] + 1 : 1;

  // cost[i]: fewest packed bytes for data[i..n); choice[i]: the packet that
  // achieves it (positive: a repeat packet of that count, negative: a
  // literal packet of minus that count). Ties go to the literal packet (a
  // lone byte reads better as 01h x than as 81h x), then to the longer one.
  constexpr std::size_t kInf = std::numeric_limits<std::size_t>::max() / 2;
  std::vector<std::size_t> cost(n + 1, kInf);
  std::vector<long> choice(n + 1, 0);
  cost[n] = 0;
  // Working backwards means every cost[i + k] is already final when position i is costed.
  for (std::size_t i = n; i-- > 0;) {
    const std::size_t max_literal = std::min(n - i, kMaxPacket);
    // Lengths are tried from longest down and only a strictly smaller cost replaces the choice, so
    // ties keep the longer packet. Literals are tried before repeats, so a tie between the two
    // keeps the literal.
    for (std::size_t k = max_literal; k >= 1; --k) {
      const std::size_t c = 1 + k + cost[i + k];
      if (c < cost[i]) {
        cost[i] = c;
        choice[i] = -static_cast<long>(k);
      }
    }
    const std::size_t max_repeat = std::min(run[i], kMaxPacket);
    for (std::size_t k = max_repeat; k >= 1; --k) {
      // A repeat costs 2 bytes whatever its count. For example, a lone byte costs 2 either way,
      // and the literal is kept.
      const std::size_t c = 2 + cost[i + k];
      if (c < cost[i]) {
        cost[i] = c;
        choice[i] = static_cast<long>(k);
      }
    }
  }

  Bytes out;
  // cost[0] is the exact length of the output.
  out.reserve(cost[0]);
  for (std::size_t i = 0; i < n;) {
    if (choice[i] > 0) {
      const auto k = static_cast<std::size_t>(choice[i]);
      put8(out, 0x80 | k);
      put8(out, data[i]);
      i += k;
    } else {
      const auto k = static_cast<std::size_t>(-choice[i]);
      put8(out, k);
      out.insert(out.end(), data.begin() + i, data.begin() + i + k);
      i += k;
    }
  }
  return out;
}

std::optional<Bytes> unpack_rle(std::span<const std::uint8_t> packed, std::size_t limit,
                                std::string& error) {
  Bytes out;
  std::size_t i = 0;
  // The last packet may overshoot the limit; the extra bytes are trimmed afterwards.
  while (i < packed.size() && out.size() < limit) {
    const std::uint8_t c = packed[i];
    if (c & 0x80) {
      if (i + 1 >= packed.size()) {
        error = "repeat packet at packed byte " + std::to_string(i) + " has no value byte";
        return std::nullopt;
      }
      // A count of zero (80h) adds nothing but still consumes two bytes.
      out.insert(out.end(), c & 0x7F, packed[i + 1]);
      i += 2;
    } else {
      if (!span_fits(i + 1, c, packed.size())) {
        error = "literal packet at packed byte " + std::to_string(i) + " promises " +
                std::to_string(c) + " bytes, the stream holds " +
                std::to_string(packed.size() - i - 1);
        return std::nullopt;
      }
      out.insert(out.end(), packed.begin() + i + 1, packed.begin() + i + 1 + c);
      i += 1 + c;
    }
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

Bytes page_planes(const ScreenPage& page, std::uint16_t key) {
  Bytes planes(kPlaneBytes);
  for (int k = 0; k < kPageCells; ++k) {
    // Even cell bytes go to the first plane with the key's low byte; odd ones go to the second
    // plane with its high byte.
    planes[k] = page.cells[2 * k] ^ (key & 0xFF);
    planes[kPageCells + k] = page.cells[2 * k + 1] ^ (key >> 8);
  }
  return planes;
}

ScreenPage page_from_planes(std::span<const std::uint8_t> planes, std::uint16_t key) {
  ScreenPage page;
  for (int k = 0; k < kPageCells; ++k) {
    page.cells[2 * k] = planes[k] ^ (key & 0xFF);
    page.cells[2 * k + 1] = planes[kPageCells + k] ^ (key >> 8);
  }
  return page;
}

void scramble_record(std::span<std::uint8_t> record, std::uint16_t key) {
  for (std::size_t i = 0; i < record.size(); ++i)
    record[i] ^= (i % 2 == 0) ? (key & 0xFF) : (key >> 8);
}

}  // namespace kelvo::make
