/*
 * Keeps the address space as one zero-filled byte array plus a list of device windows. map() adds
 * windows; device_at(), plain_run() and device_run() let the machine split an access into plain
 * and device stretches; ram() hands out raw spans only for ranges that touch no window. Every
 * fault names its address in hex.
 */
#include "platform/memory.h"

#include <algorithm>

#include <string>

namespace kelvo::platform {

namespace {
// Builds the digits from the least significant upward, inserting each at the front; the do-while
// gives "0h" for zero.
std::string hex(std::uint32_t v) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), digits[v & 15]);
    v >>= 4;
  } while (v);
  return s + "h";
}
}  // namespace

Memory::Memory() : bytes_(kSize, 0) {}

void Memory::map(std::uint32_t base, std::uint32_t size, MemoryMappedDevice* device) {
  if (base + size > kSize || size == 0) throw MachineFault("mapping outside the address space at " + hex(base));
  for (const auto& m : mappings_)
    if (base < m.base + m.size && m.base < base + size)
      throw MachineFault("overlapping memory mapping at " + hex(base));
  mappings_.push_back({base, size, device});
}

// The unsigned test linear - m.base < m.size holds only inside the window, since below base the
// difference wraps to a huge value. With a window at A0000h, 9FFF0h with 100 wanted gives 16.
std::uint32_t Memory::plain_run(std::uint32_t linear, std::uint32_t wanted) const {
  std::uint32_t run = wanted;
  for (const auto& m : mappings_) {
    if (linear - m.base < m.size) return 0;
    if (m.base > linear) run = std::min(run, m.base - linear);
  }
  return run;
}

std::uint32_t Memory::device_run(std::uint32_t linear, std::uint32_t wanted) const {
  for (const auto& m : mappings_)
    if (linear - m.base < m.size) return std::min(wanted, m.size - (linear - m.base));
  return 0;
}

std::span<std::uint8_t> Memory::ram(std::uint32_t linear, std::uint32_t size) {
  // Comparing size with kSize - linear keeps the bound check free of overflow.
  if (linear > kSize || size > kSize - linear)
    throw MachineFault("memory access outside 1 MB at " + hex(linear));
  for (const auto& m : mappings_)
    if (linear < m.base + m.size && m.base < linear + size)
      throw MachineFault("plain memory access into a device window at " + hex(linear));
  return {bytes_.data() + linear, size};
}

std::span<const std::uint8_t> Memory::ram(std::uint32_t linear, std::uint32_t size) const {
  return const_cast<Memory*>(this)->ram(linear, size);
}

void Memory::outside(FarPtr p) {
  throw MachineFault("far pointer " + hex(p.seg) + ":" + hex(p.off) + " leaves the 1 MB address space");
}

}  // namespace kelvo::platform
