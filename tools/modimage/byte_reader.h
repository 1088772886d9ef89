// Bounds-checked reading of a file image: every read names what it reads, and
// a read past the end throws instead of touching memory outside the buffer.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "formats/le.h"

namespace kelvo::modimage {

struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  bool has(std::size_t at, std::size_t count) const { return le::fits(bytes_.size(), at, count); }

  std::uint8_t u8(std::size_t at, const char* what) const {
    need(at, 1, what);
    return bytes_[at];
  }
  std::uint16_t u16be(std::size_t at, const char* what) const {
    need(at, 2, what);
    return static_cast<std::uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
  }
  std::uint16_t u16le(std::size_t at, const char* what) const {
    need(at, 2, what);
    return le::get16(bytes_, at);
  }
  std::uint32_t u32le(std::size_t at, const char* what) const {
    need(at, 4, what);
    return le::get32(bytes_, at);
  }
  std::span<const std::uint8_t> bytes(std::size_t at, std::size_t count, const char* what) const {
    need(at, count, what);
    return bytes_.subspan(at, count);
  }
  // As many of the count bytes from `at` as the buffer holds (a truncated
  // sample keeps what is there).
  std::span<const std::uint8_t> available(std::size_t at, std::size_t count) const {
    if (at >= bytes_.size()) return {};
    return bytes_.subspan(at, std::min(count, bytes_.size() - at));
  }

 private:
  void need(std::size_t at, std::size_t count, const char* what) const {
    if (!has(at, count))
      throw FormatError(std::string("the file ends inside ") + what + " (at byte " + std::to_string(at) + ")");
  }
  std::span<const std::uint8_t> bytes_;
};

}  // namespace kelvo::modimage
