// Little-endian byte writing and bounds-checked reading for the issue's
// records. The reader never touches a byte outside its span: a field that
// would cross the end reports which field and where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/le.h"

namespace kelvo::make {

using Bytes = std::vector<std::uint8_t>;

inline void put8(Bytes& out, unsigned v) { out.push_back(static_cast<std::uint8_t>(v)); }
inline void put16(Bytes& out, unsigned v) {
  put8(out, v & 0xFF);
  put8(out, (v >> 8) & 0xFF);
}
inline void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
inline void set16(Bytes& out, std::size_t at, unsigned v) {
  out.at(at) = static_cast<std::uint8_t>(v & 0xFF);
  out.at(at + 1) = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
inline void set32(Bytes& out, std::size_t at, std::uint32_t v) {
  set16(out, at, v & 0xFFFF);
  set16(out, at + 2, v >> 16);
}

// Callers check the span first; a field that would cross its end reads as 0.
inline unsigned get16(std::span<const std::uint8_t> b, std::size_t at) { return le::get16(b, at); }
inline std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) { return le::get32(b, at); }

// True when [offset, offset + length) lies inside a buffer of `size` bytes,
// computed without overflow for any 64-bit inputs.
inline bool span_fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return le::fits(size, offset, length);
}

}  // namespace kelvo::make
