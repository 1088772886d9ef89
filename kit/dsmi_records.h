// The two records whose layout the DSMI kit fixes, read and written field by
// field in emulated memory (little-endian, sizes as in the kit).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kit/machine_names.h"

namespace kelvo::kit {

// DsmiCardRecord, 46 bytes: what a detection found.
struct DsmiCardRecord {
  static constexpr std::uint16_t kSize = 46;
  std::uint8_t card_id = 0;           // 00h: SoundCardId 1..6
  std::uint16_t version = 0;          // 01h: SB family: DSP version, major in the high byte
  std::array<char, 32> name{};        // 03h: zero-padded
  std::uint16_t port = 0;             // 23h
  std::uint8_t irq = 0;               // 25h
  std::uint8_t dma = 0;               // 26h
  std::uint16_t min_rate_hz = 0;      // 27h
  std::uint16_t max_rate_hz = 0;      // 29h
  std::uint8_t stereo = 0;            // 2Bh: 1 = stereo output
  std::uint8_t has_mixer = 0;         // 2Ch: 1 = mixer chip
  std::uint8_t sample_bytes = 1;      // 2Dh: 1 or 2

  std::string name_text() const;
  void set_name(std::string_view text);
  static DsmiCardRecord read(Machine& m, FarPtr at);
  void write(Machine& m, FarPtr at) const;
};

// MixerOptions, 14 bytes: how the mixer is to be opened.
struct MixerOptions {
  static constexpr std::uint16_t kSize = 14;
  std::uint16_t rate_hz = 20000;          // 00h: requested mixing rate
  std::uint16_t option_bits = 1;          // 02h: bit 0 = 16-bit mixing for 8-bit output
  std::uint16_t work_segment = 0;         // 04h: real-mode segment of the work area
  std::uint32_t work_physical = 0;        // 06h: physical address of the work area
  std::uint16_t buffer_bytes = 0x2000;    // 0Ah: output (DMA) buffer size
  std::uint16_t max_block_bytes = 0x1000; // 0Ch: largest DMA block

  static MixerOptions read(Machine& m, FarPtr at);
  void write(Machine& m, FarPtr at) const;
};

// The mixer's work area: volume tables, the 16-bit mixing space (8-bit
// cards with option bit 0), the output buffer.
inline constexpr std::uint32_t kWorkAreaBytes = 0x8210;
inline constexpr std::uint32_t kVolumeTableBytes = 0x4210;
inline constexpr std::uint32_t kMixingSpaceBytes = 0x2000;

}  // namespace kelvo::kit
