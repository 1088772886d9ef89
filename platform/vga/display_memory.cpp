/*
 * Carries host reads and writes from the memory window into the four 64 KB planes. Both paths
 * first turn the window offset into a plane set and a plane offset by chain-4, odd/even or
 * sequential addressing, then the read mode or write mode picks the byte. Every host_read refills
 * the four latches, which the general write path later merges through the bit mask, so a read
 * followed by a write can copy or combine whole plane bytes. host_write_run uses the plain store
 * directly when the graphics controller allows it, else calls host_write per byte.
 */
#include "platform/vga/display_memory.h"

namespace kelvo::platform {

namespace {
std::uint8_t rotate_right(std::uint8_t v, int n) {
  // The & 7 keeps the left shift below 8 when n is 0, so n = 0 returns v unchanged; n = 3 turns
  // 0x01 into 0x20.
  return std::uint8_t((v >> n) | (v << ((8 - n) & 7)));
}
}  // namespace

void DisplayMemory::clear_plane(int p, std::uint8_t v) {
  planes_[std::size_t(p & 3)].fill(v);
}

std::uint8_t DisplayMemory::host_read(std::uint32_t offset, const Sequencer& seq,
                                      const GraphicsController& gc) {
  int plane = gc.read_map();
  if (seq.chain4()) {
    // Chain-4 example: offset 0x1235 reads plane 1 at plane offset 0x1234.
    plane = int(offset & 3);
    offset &= ~3u;
  } else if (gc.odd_even_reads()) {
    plane = (plane & 2) | int(offset & 1);
    offset &= ~1u;
  }
  // Applied after the chain-4 or odd/even adjustment, so offsets past 64 KB wrap within the plane.
  offset &= 0xFFFF;
  for (int p = 0; p < 4; ++p) latches_[std::size_t(p)] = planes_[std::size_t(p)][offset];
  if (!gc.read_mode_compare()) return latches_[std::size_t(plane)];
  // Read mode 1: a bit is set where every plane that counts matches the
  // colour compare value.
  std::uint8_t result = 0xFF;
  for (int p = 0; p < 4; ++p) {
    // Planes with a clear don't-care bit are skipped; with 07h = 0 every bit reads as 1.
    if (!(gc.colour_dont_care() >> p & 1)) continue;
    const std::uint8_t want = (gc.colour_compare() >> p & 1) ? 0xFF : 0x00;
    // ~(latch ^ want) sets exactly the bits where this plane's latch equals its compare bit.
    result &= std::uint8_t(~(latches_[std::size_t(p)] ^ want));
  }
  return result;
}

namespace {
// The plain store (write mode 0, replace, no set/reset, no rotation, every
// bit): what text mode and most copies use, without the general path's work.
bool plain_store(const GraphicsController& gc) {
  return gc.write_mode() == 0 && gc.function() == 0 && gc.enable_set_reset() == 0 && gc.rotate_count() == 0 &&
         gc.bit_mask() == 0xFF;
}

// Where a host write lands: the planes it may reach and the plane offset.
struct WriteTarget {
  std::uint8_t planes;
  std::uint32_t offset;
};
WriteTarget write_target(std::uint32_t offset, std::uint8_t map_mask, bool chain4, bool odd_even) {
  std::uint8_t planes = map_mask;
  if (chain4) {
    // If the map mask lacks the plane chosen by offset & 3, planes becomes 0 and the write is
    // dropped below.
    planes &= std::uint8_t(1u << (offset & 3));
    offset &= ~3u;
  } else if (odd_even) {
    // Odd offsets may reach planes 1 and 3, even ones planes 0 and 2, still limited by the map
    // mask.
    planes &= (offset & 1) ? 0x0A : 0x05;
    offset &= ~1u;
  }
  return {planes, offset & 0xFFFF};
}
}  // namespace

void DisplayMemory::store_plain(std::uint8_t planes, std::uint32_t offset, std::uint8_t value) {
  if (planes & 1) planes_[0][offset] = value;
  if (planes & 2) planes_[1][offset] = value;
  if (planes & 4) planes_[2][offset] = value;
  if (planes & 8) planes_[3][offset] = value;
}

void DisplayMemory::host_write(std::uint32_t offset, std::uint8_t value, const Sequencer& seq,
                               const GraphicsController& gc) {
  const WriteTarget target = write_target(offset, seq.map_mask(), seq.chain4(), seq.odd_even_writes());
  const std::uint8_t planes = target.planes;
  offset = target.offset;
  if (!planes) return;

  if (plain_store(gc)) {
    store_plain(planes, offset, value);
    return;
  }

  const int mode = gc.write_mode();
  const std::uint8_t rotated = rotate_right(value, gc.rotate_count());
  std::uint8_t mask = gc.bit_mask();
  // Write mode 3 uses the rotated host byte only as an extra bit mask; the data comes from
  // set/reset.
  if (mode == 3) mask &= rotated;
  for (int p = 0; p < 4; ++p) {
    if (!(planes >> p & 1)) continue;
    const std::uint8_t latch = latches_[std::size_t(p)];
    if (mode == 1) {
      // Write mode 1 stores the latches unchanged, ignoring the function and the bit mask.
      planes_[std::size_t(p)][offset] = latch;
      continue;
    }
    std::uint8_t v;
    if (mode == 0)
      v = (gc.enable_set_reset() >> p & 1) ? ((gc.set_reset() >> p & 1) ? 0xFF : 0x00) : rotated;
    else if (mode == 2)
      v = (value >> p & 1) ? 0xFF : 0x00;
    else
      v = (gc.set_reset() >> p & 1) ? 0xFF : 0x00;
    switch (gc.function()) {
      case 1:
        v &= latch;
        break;
      case 2:
        v |= latch;
        break;
      case 3:
        v ^= latch;
        break;
      default:
        break;
    }
    // Masked-off bits take the latch value, not the byte now in the plane.
    planes_[std::size_t(p)][offset] = std::uint8_t((v & mask) | (latch & ~mask));
  }
}

void DisplayMemory::host_write_run(std::uint32_t offset, std::span<const std::uint8_t> values,
                                   const Sequencer& seq, const GraphicsController& gc) {
  if (!plain_store(gc)) {
    for (const std::uint8_t v : values) host_write(offset++, v, seq, gc);
    return;
  }
  // The plain store with the registers read once: text pages and slides.
  const std::uint8_t mask = seq.map_mask();
  const bool chain4 = seq.chain4(), odd_even = seq.odd_even_writes();
  for (const std::uint8_t v : values) {
    const WriteTarget target = write_target(offset++, mask, chain4, odd_even);
    store_plain(target.planes, target.offset, v);
  }
}

}  // namespace kelvo::platform
