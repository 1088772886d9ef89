// Little-endian fields in byte spans, checked: a field that does not lie
// wholly inside the span is never read or written. The one set of these
// helpers for the runtime and the tools.
//
//   le::get16(bytes, at)      the word at `at`, 0 when it would cross the end
//   le::Reader r(bytes);      r.u16(at) ...; r.ok() false once any read fell outside
//   le::put16(bytes, at, v)   false (and nothing written) when it would cross the end
//   le::append16(vector, v)   grows a vector
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvo::le {

constexpr bool fits(std::size_t size, std::size_t at, std::size_t n) { return at <= size && n <= size - at; }

inline std::uint8_t get8(std::span<const std::uint8_t> b, std::size_t at) {
  return fits(b.size(), at, 1) ? b[at] : 0;
}
inline std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t at) {
  return fits(b.size(), at, 2) ? std::uint16_t(b[at] | (b[at + 1] << 8)) : 0;
}
inline std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
  if (!fits(b.size(), at, 4)) return 0;
  return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
         (std::uint32_t(b[at + 3]) << 24);
}

inline bool put8(std::span<std::uint8_t> b, std::size_t at, std::uint8_t v) {
  if (!fits(b.size(), at, 1)) return false;
  b[at] = v;
  return true;
}
inline bool put16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  if (!fits(b.size(), at, 2)) return false;
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
  return true;
}
inline bool put32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  if (!fits(b.size(), at, 4)) return false;
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
  return true;
}

inline void append8(std::vector<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }
inline void append16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}
inline void append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  append16(out, std::uint16_t(v));
  append16(out, std::uint16_t(v >> 16));
}

// Reads fields of one record; remembers whether any fell outside the span,
// so a caller checks once after reading them all.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t u8(std::size_t at) { return check(at, 1) ? get8(bytes_, at) : 0; }
  std::uint16_t u16(std::size_t at) { return check(at, 2) ? get16(bytes_, at) : 0; }
  std::uint32_t u32(std::size_t at) { return check(at, 4) ? get32(bytes_, at) : 0; }
  bool ok() const { return ok_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  bool check(std::size_t at, std::size_t n) {
    if (fits(bytes_.size(), at, n)) return true;
    ok_ = false;
    return false;
  }
  std::span<const std::uint8_t> bytes_;
  bool ok_ = true;
};

}  // namespace kelvo::le
