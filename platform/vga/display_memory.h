// The VGA's 256 KB of display memory: four planes of 64 KB, and the way a
// host read or write through the memory window reaches them.
//
// Host addressing (window offset -> planes):
//   chain-4 (sequencer 04h bit 3):  plane = offset & 3, plane offset = offset & ~3
//   odd/even (writes: sequencer 04h bit 2 clear; reads: graphics 05h bit 4):
//       even offsets reach planes 0/2, odd ones planes 1/3, at offset & ~1
//   sequential: the same offset in every plane the map mask (writes) or the
//       read map select (reads) names
// Every read loads the four latches; write modes 0-3 combine the host byte,
// set/reset, the latches and the bit mask as the graphics controller says.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/vga/graphics_controller.h"
#include "platform/vga/sequencer.h"

namespace kelvo::platform {

class DisplayMemory {
 public:
  static constexpr std::uint32_t kPlaneBytes = 0x10000;

  std::uint8_t host_read(std::uint32_t offset, const Sequencer& seq, const GraphicsController& gc);
  void host_write(std::uint32_t offset, std::uint8_t value, const Sequencer& seq,
                  const GraphicsController& gc);
  // host_write() of values[i] at offset + i, for each i.
  void host_write_run(std::uint32_t offset, std::span<const std::uint8_t> values, const Sequencer& seq,
                      const GraphicsController& gc);

  std::uint8_t peek(int plane, std::uint32_t offset) const {
    return planes_[std::size_t(plane & 3)][offset & 0xFFFF];
  }
  void poke(int plane, std::uint32_t offset, std::uint8_t v) {
    planes_[std::size_t(plane & 3)][offset & 0xFFFF] = v;
  }
  const std::uint8_t* plane(int p) const { return planes_[std::size_t(p & 3)].data(); }
  void clear_plane(int p, std::uint8_t v);

 private:
  // The plain store's bytes into the planes named.
  void store_plain(std::uint8_t planes, std::uint32_t offset, std::uint8_t value);
  std::array<std::array<std::uint8_t, kPlaneBytes>, 4> planes_{};
  std::array<std::uint8_t, 4> latches_{};
};

}  // namespace kelvo::platform
