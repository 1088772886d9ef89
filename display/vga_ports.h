// The VGA's indexed register files as the reader programs them: the index to
// the index port, then the value to (or from) the data port right after it.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace kelvo::vga_port {

inline constexpr std::uint16_t kAttribute = 0x3C0;
inline constexpr std::uint16_t kMiscWrite = 0x3C2;
inline constexpr std::uint16_t kSequencer = 0x3C4;
inline constexpr std::uint16_t kDacReadIndex = 0x3C7;
inline constexpr std::uint16_t kDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kDacData = 0x3C9;
inline constexpr std::uint16_t kMiscRead = 0x3CC;
inline constexpr std::uint16_t kGraphics = 0x3CE;
inline constexpr std::uint16_t kCrtc = 0x3D4;
inline constexpr std::uint16_t kInputStatus1 = 0x3DA;

inline std::uint8_t read_indexed(platform::Machine& m, std::uint16_t index_port, std::uint8_t index) {
  m.out8(index_port, index);
  return m.in8(std::uint16_t(index_port + 1));
}

inline void write_indexed(platform::Machine& m, std::uint16_t index_port, std::uint8_t index, std::uint8_t value) {
  m.out8(index_port, index);
  m.out8(std::uint16_t(index_port + 1), value);
}

}  // namespace kelvo::vga_port
