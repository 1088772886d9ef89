// Miscellaneous output register, written at 3C2h and read back at 3CCh.
//
//   bit 0    I/O address select: 1 = CRT controller and input status at
//            3D4h/3D5h/3DAh (colour), 0 = at 3B4h/3B5h/3BAh (monochrome)
//   bit 1    display memory reachable by the host
//   bits 2-3 clock select: 0 = 25.175 MHz (640/320 dots), 1 = 28.322 MHz
//            (720/360 dots); 2 and 3 are external clocks, taken as 25.175
//   bit 5    odd/even page select
//   bits 6-7 sync polarities (the monitor tells 350/400/480 lines by them)
#pragma once

#include <cstdint>

namespace kelvo::platform {

struct MiscOutput {
  std::uint8_t value = 0;

  bool colour_ports() const { return value & 0x01; }
  bool ram_enabled() const { return value & 0x02; }
  int clock_select() const { return (value >> 2) & 0x03; }
  std::uint64_t dot_clock_hz() const { return clock_select() == 1 ? 28'322'000 : 25'175'000; }
};

}  // namespace kelvo::platform
