/*
 * Wraps the DOS int 21h file calls the reader makes on its own file. Each function loads the
 * function number into AH, the handle into BX and buffers or names into DS:DX, then calls int86. A
 * set carry flag becomes an empty optional, or false from close. A caller opens, reads or seeks
 * with the returned handle, then closes it.
 */
#include "program/dos_file.h"

namespace kelvo::dos_file {

using platform::Regs;

std::optional<std::uint16_t> open_for_reading(platform::Machine& m, platform::FarPtr name) {
  Regs r;
  r.ax = 0x3D00;
  r.ds = name.seg;
  r.dx = name.off;
  m.int86(0x21, r);
  if (r.carry) return std::nullopt;
  return r.ax;
}

std::optional<std::uint16_t> read(platform::Machine& m, std::uint16_t handle, platform::FarPtr buffer,
                                  std::uint16_t count) {
  Regs r;
  r.ax = 0x3F00;
  r.bx = handle;
  r.cx = count;
  r.ds = buffer.seg;
  r.dx = buffer.off;
  m.int86(0x21, r);
  if (r.carry) return std::nullopt;
  // DOS never delivers more than asked; if it said so, the buffer past
  // `count` is not ours to count on.
  return r.ax < count ? r.ax : count;
}

std::optional<std::uint32_t> seek(platform::Machine& m, std::uint16_t handle, SeekFrom origin,
                                  std::uint32_t offset) {
  Regs r;
  // AL carries the origin under AH 42h, so SeekFrom::Current gives AX 4201h.
  r.ax = std::uint16_t(0x4200 | std::uint8_t(origin));
  r.bx = handle;
  // The 32-bit offset goes high word in CX, low in DX: 12345h gives CX 0001h, DX 2345h.
  r.cx = std::uint16_t(offset >> 16);
  r.dx = std::uint16_t(offset);
  m.int86(0x21, r);
  if (r.carry) return std::nullopt;
  // DOS returns the new position the same way split, in DX:AX.
  return (std::uint32_t(r.dx) << 16) | r.ax;
}

bool close(platform::Machine& m, std::uint16_t handle) {
  Regs r;
  r.ax = 0x3E00;
  r.bx = handle;
  m.int86(0x21, r);
  return !r.carry;
}

}  // namespace kelvo::dos_file
