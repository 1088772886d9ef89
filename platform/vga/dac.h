// The DAC: 256 colours of three 6-bit components.
//
//   3C6h pixel mask, ANDed with every colour index before the look-up
//   3C7h write: read position := value (reads start at red); read: state,
//        03h after a read position was set, 00h after a write position
//   3C8h write: write position := value (writes start at red); read: it back
//   3C9h data: three reads or writes per entry, red, green, blue; after the
//        third the position moves to the next entry (wrapping at 256). A
//        write takes effect when the entry's third component arrives.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::platform {

struct Dac {
  std::array<std::array<std::uint8_t, 3>, 256> colours{};  // 6-bit components, 0-63
  std::uint8_t mask = 0xFF;
  std::uint8_t read_index = 0, write_index = 0;
  int read_component = 0, write_component = 0;
  std::array<std::uint8_t, 3> pending{};
  bool reading = false;  // the state 3C7h reports

  void set_read_index(std::uint8_t i) {
    read_index = i;
    read_component = 0;
    reading = true;
  }
  void set_write_index(std::uint8_t i) {
    write_index = i;
    write_component = 0;
    reading = false;
  }
  std::uint8_t state() const { return reading ? 0x03 : 0x00; }

  void write_data(std::uint8_t v) {
    pending[std::size_t(write_component)] = v & 0x3F;
    if (++write_component == 3) {
      colours[write_index] = pending;
      write_component = 0;
      ++write_index;  // wraps at 256
    }
  }
  std::uint8_t read_data() {
    const std::uint8_t v = colours[read_index][std::size_t(read_component)];
    if (++read_component == 3) {
      read_component = 0;
      ++read_index;
    }
    return v;
  }

  // 0xAARRGGBB of an entry: 6-bit values widened to 8 bits by repeating the
  // top bits, so 63 becomes 255 and 0 stays 0.
  static std::uint32_t widen(std::uint8_t v6) { return std::uint32_t((v6 << 2) | (v6 >> 4)); }
  std::uint32_t argb(std::uint8_t index) const {
    const auto& c = colours[std::uint8_t(index & mask)];
    return 0xFF000000u | widen(c[0]) << 16 | widen(c[1]) << 8 | widen(c[2]);
  }
};

}  // namespace kelvo::platform
