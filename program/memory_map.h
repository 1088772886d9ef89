// Where the program's static data lies in the emulated machine's conventional
// memory. DOS would place the load image; we fix the places once here.
//
//   0FD0:0000  DOS's environment block for the program (512 bytes)
//   0FF0:0000  program segment prefix (256 bytes; command tail at 80h)
//   1000:0000  the program's code (handler entry points)
//   1800:0000  ReadBuffer, 16384 bytes                      18000h-1BFFFh
//   1C00:0000  sound mixer work area, 8210h bytes          1C000h-2420Fh
//   2421:0000  DsmiCardRecord (46 bytes), MixerOptions at +30h (14 bytes)
//   2440:0000  CustomFont, 4096 bytes                      24400h-253FFh
//   2540:0000  the archive directory, up to 6400 bytes     25400h-26CFFh
//   26D0:0000  tables handed to the video BIOS (palette, AttributePalette)  26D00h-26DFFh
//   2700:0000  the shell's console texts, up to 4 KB        27000h-27FFFh
//   2800:0000  ModuleImage, up to 480 KB                   28000h-9FFFFh
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace kelvo::memory_map {

inline constexpr std::uint16_t kPspSegment = platform::layout::kPspSegment;
inline constexpr std::uint16_t kCodeSegment = platform::layout::kCodeSegment;
inline constexpr std::uint16_t kReadBufferSegment = 0x1800;
inline constexpr std::uint32_t kReadBufferBytes = 16384;
inline constexpr std::uint16_t kMixerWorkSegment = 0x1C00;
inline constexpr std::uint32_t kMixerWorkBytes = 0x8210;
inline constexpr std::uint16_t kSoundRecordsSegment = 0x2421;  // behind the work area
inline constexpr std::uint16_t kCardRecordOffset = 0x00;
inline constexpr std::uint16_t kMixerOptionsOffset = 0x30;
inline constexpr std::uint16_t kCustomFontSegment = 0x2440;
inline constexpr std::uint16_t kDirectorySegment = 0x2540;
inline constexpr std::uint32_t kDirectoryBytes = 6400;
// The display's small tables that BIOS calls read through ES:DX (the
// palette table being loaded, AttributePalette): 26D00h-26DFFh.
inline constexpr std::uint16_t kDisplayTablesSegment = 0x26D0;
inline constexpr std::uint16_t kShellTextSegment = 0x2700;
inline constexpr std::uint16_t kModuleSegment = 0x2800;
inline constexpr std::uint32_t kModuleMaxBytes = 0xA0000 - 0x28000;

}  // namespace kelvo::memory_map
