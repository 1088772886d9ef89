// The 1 MB real-mode address space.
//
// Plain RAM is a byte array. Ranges can be handed to a device (the VGA's
// windows at A0000h and B8000h); accesses there go to the device and are
// check points of the machine. Every access is checked against the 1 MB
// bound: a real-mode address past FFFFFh is a MachineFault, not a wrap.
//
// Fixed places: the interrupt vector table at 0000:0000 (256 far pointers),
// the BIOS data area at 0040:0000, the ROM area from F0000h.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/types.h"

namespace kelvo::platform {

class MemoryMappedDevice {
 public:
  virtual ~MemoryMappedDevice() = default;
  // linear: the full real-mode address (A0000h..BFFFFh for the VGA).
  virtual std::uint8_t mem_read(std::uint32_t linear) = 0;
  virtual void mem_write(std::uint32_t linear, std::uint8_t value) = 0;
  // Writes to consecutive addresses from `linear` on, with no check point
  // between them that had anything to do: the same as mem_write() byte by
  // byte, which a device may do faster.
  virtual void mem_write_run(std::uint32_t linear, std::span<const std::uint8_t> values) {
    for (const std::uint8_t v : values) mem_write(linear++, v);
  }
};

class Memory {
 public:
  static constexpr std::uint32_t kSize = 0x100000;

  Memory();

  // Hand [base, base + size) to a device. Ranges must not overlap.
  void map(std::uint32_t base, std::uint32_t size, MemoryMappedDevice* device);
  // The device behind a linear address, or nullptr for plain RAM.
  // Inline: every byte the machine moves asks.
  MemoryMappedDevice* device_at(std::uint32_t linear) const {
    for (const auto& m : mappings_)
      if (linear - m.base < m.size) return m.device;
    return nullptr;
  }
  // How many of the `wanted` bytes from `linear` on are plain memory, up to
  // the next device window (0 when `linear` lies in one).
  std::uint32_t plain_run(std::uint32_t linear, std::uint32_t wanted) const;
  // How many of the `wanted` bytes from `linear` on lie in the device window
  // that holds `linear` (0 when it is plain memory).
  std::uint32_t device_run(std::uint32_t linear, std::uint32_t wanted) const;

  // Raw access that bypasses devices: for plain RAM only (throws when the
  // range touches a mapped device or leaves the address space).
  std::span<std::uint8_t> ram(std::uint32_t linear, std::uint32_t size);
  std::span<const std::uint8_t> ram(std::uint32_t linear, std::uint32_t size) const;

  // One byte of plain memory at an address checked_linear() bounded and
  // device_at() found plain: the machine's single-byte accesses.
  std::uint8_t& plain_byte(std::uint32_t linear) { return bytes_[linear]; }

  static std::uint32_t checked_linear(FarPtr p, std::uint32_t size = 1) {
    const std::uint32_t lin = p.linear();
    if (lin >= kSize || size > kSize - lin) outside(p);
    return lin;
  }

 private:
  [[noreturn]] static void outside(FarPtr p);

  struct Mapping {
    std::uint32_t base, size;
    MemoryMappedDevice* device;
  };
  std::vector<std::uint8_t> bytes_;
  std::vector<Mapping> mappings_;
};

// Fixed addresses of the BIOS data area this machine uses.
namespace bda {
inline constexpr std::uint32_t kBase = 0x400;
inline constexpr std::uint32_t kKeyboardFlags = 0x417;   // shift flags, bit 4 Scroll Lock
inline constexpr std::uint32_t kKeyboardFlags2 = 0x418;
inline constexpr std::uint32_t kKbdBufferHead = 0x41A;   // offset from 0040h
inline constexpr std::uint32_t kKbdBufferTail = 0x41C;
inline constexpr std::uint32_t kKbdBuffer = 0x41E;       // 16 words, offsets 1Eh..3Dh
inline constexpr std::uint32_t kVideoMode = 0x449;
inline constexpr std::uint32_t kVideoColumns = 0x44A;
inline constexpr std::uint32_t kVideoPageSize = 0x44C;
inline constexpr std::uint32_t kVideoPageStart = 0x44E;
inline constexpr std::uint32_t kCursorPos = 0x450;       // 8 pages, column then row
inline constexpr std::uint32_t kCursorShape = 0x460;
inline constexpr std::uint32_t kActivePage = 0x462;
inline constexpr std::uint32_t kCrtcBase = 0x463;
inline constexpr std::uint32_t kTimerTicks = 0x46C;      // dword, 18.2 Hz ticks since midnight
inline constexpr std::uint32_t kTimerOverflow = 0x470;
inline constexpr std::uint32_t kKbdBufferStart = 0x480;  // word, offset of the buffer
inline constexpr std::uint32_t kKbdBufferEnd = 0x482;
inline constexpr std::uint32_t kVideoRows = 0x484;       // rows - 1
inline constexpr std::uint32_t kCharHeight = 0x485;
inline constexpr std::uint32_t kVideoModeOptions = 0x487;
inline constexpr std::uint32_t kVgaFlags = 0x489;        // bit 3: default palette loading off
}  // namespace bda

}  // namespace kelvo::platform
