// Basic real-mode types shared by every emulated device and by the program.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kelvo::platform {

// Time on the machine clock, in picoseconds. 2^64 ps is about 213 days.
using Picos = std::uint64_t;
inline constexpr Picos kPicosPerSecond = 1'000'000'000'000ULL;
inline constexpr Picos kPicosPerMilli = 1'000'000'000ULL;
inline constexpr Picos kPicosPerMicro = 1'000'000ULL;

// A real-mode segment:offset pair. As stored in memory (interrupt vectors,
// far pointers in records) it is the offset word followed by the segment word.
struct FarPtr {
  std::uint16_t off = 0;
  std::uint16_t seg = 0;

  constexpr std::uint32_t linear() const { return (std::uint32_t(seg) << 4) + off; }
  constexpr bool is_null() const { return off == 0 && seg == 0; }
  // The 32-bit form as it lies in memory: offset in the low word.
  constexpr std::uint32_t packed() const { return std::uint32_t(off) | (std::uint32_t(seg) << 16); }
  static constexpr FarPtr from_packed(std::uint32_t v) {
    return FarPtr{std::uint16_t(v & 0xFFFF), std::uint16_t(v >> 16)};
  }
  constexpr FarPtr plus(std::uint16_t n) const { return FarPtr{std::uint16_t(off + n), seg}; }
  friend constexpr bool operator==(FarPtr a, FarPtr b) { return a.off == b.off && a.seg == b.seg; }
};

// The register file as software interrupts see it. Only what the BIOS and DOS
// services of this machine read or write is here.
struct Regs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint16_t si = 0, di = 0, bp = 0;
  std::uint16_t ds = 0, es = 0;
  bool carry = false;
  bool zero = false;  // ZF on return: int 16h 01h/11h set it when no key waits

  std::uint8_t al() const { return std::uint8_t(ax); }
  std::uint8_t ah() const { return std::uint8_t(ax >> 8); }
  std::uint8_t bl() const { return std::uint8_t(bx); }
  std::uint8_t bh() const { return std::uint8_t(bx >> 8); }
  std::uint8_t cl() const { return std::uint8_t(cx); }
  std::uint8_t ch() const { return std::uint8_t(cx >> 8); }
  std::uint8_t dl() const { return std::uint8_t(dx); }
  std::uint8_t dh() const { return std::uint8_t(dx >> 8); }
  void set_al(std::uint8_t v) { ax = std::uint16_t((ax & 0xFF00) | v); }
  void set_ah(std::uint8_t v) { ax = std::uint16_t((ax & 0x00FF) | (v << 8)); }
  void set_bl(std::uint8_t v) { bx = std::uint16_t((bx & 0xFF00) | v); }
  void set_bh(std::uint8_t v) { bx = std::uint16_t((bx & 0x00FF) | (v << 8)); }
  void set_cl(std::uint8_t v) { cx = std::uint16_t((cx & 0xFF00) | v); }
  void set_ch(std::uint8_t v) { cx = std::uint16_t((cx & 0x00FF) | (v << 8)); }
  void set_dl(std::uint8_t v) { dx = std::uint16_t((dx & 0xFF00) | v); }
  void set_dh(std::uint8_t v) { dx = std::uint16_t((dx & 0x00FF) | (v << 8)); }
};

// Something the emulated machine cannot do: an access outside the 1 MB
// address space, an interrupt through a vector that points at no code.
// A real PC would crash or hang; we stop the run with a clear message.
class MachineFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by DOS function 4Ch: the program has ended with this return code.
struct ProgramExit {
  int code = 0;
};

// Thrown by a front end that stops a run from outside (frame limit reached,
// a script error at run time). The message says why.
struct RunAborted {
  std::string message;
  int status = 2;
};

}  // namespace kelvo::platform
