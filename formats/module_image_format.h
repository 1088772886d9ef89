// The module image: the song in the module player's in-memory form, as the
// reader carries it in its load image and the tools write it. One header for
// the player, the relocation, the GUS load, the converter, the song compiler
// and the tests. All numbers little-endian; offsets from the record's start.
//
//   ModuleHeader (76 bytes) -> instrument table (InstrumentRecord x count)
//                           -> position table (PositionRecord x count)
//                           -> TrackTable (relocated, read by no player)
//   PositionRecord -> 16 Tracks: a 3-byte header, TrackEvents in row order,
//                     then the end marker FFh FFh FFh.
//
// A ModulePointer (4 bytes) is an offset word then a segment word. As stored,
// the segment counts 16-byte paragraphs from the module's first byte; after
// relocation it is a real-mode far pointer. 0000:0000 is "no track".
#pragma once

#include <cstdint>

namespace kelvo::module_format {

inline constexpr std::uint32_t kPointerBytes = 4;
inline constexpr std::uint32_t kPointerSegment = 2;  // the segment word within a ModulePointer

// ModuleHeader, 76 bytes.
namespace header {
inline constexpr std::uint32_t kBytes = 76;
inline constexpr std::uint32_t kKind = 0x00;              // 1 byte: 0 = no module (refused), else 1
inline constexpr std::uint32_t kChannelCount = 0x29;      // 1 byte: tracks played per position, 1..16
inline constexpr std::uint32_t kPanning = 0x2A;           // 16 signed bytes: -63 left .. 0 centre .. +63 right
inline constexpr std::uint32_t kPanningChannels = 16;
inline constexpr std::uint32_t kInstrumentCount = 0x3A;   // 1 byte: 0..255
inline constexpr std::uint32_t kInstruments = 0x3B;       // ModulePointer to the instrument table
inline constexpr std::uint32_t kPositionCount = 0x3F;     // 1 byte: positions 0..count-1 are played
inline constexpr std::uint32_t kPositions = 0x40;         // ModulePointer to the position table
inline constexpr std::uint32_t kTrackTableCount = 0x44;   // 2 bytes: TrackTable entries that are relocated
inline constexpr std::uint32_t kTrackTable = 0x46;        // ModulePointer to the TrackTable
inline constexpr std::uint32_t kTempo = 0x4A;             // 1 byte: beats per minute; 0 reads as 125
inline constexpr std::uint32_t kSpeed = 0x4B;             // 1 byte: ticks per row; 0 reads as 6
static_assert(kSpeed + 1 == kBytes);
}  // namespace header

// InstrumentRecord, 65 bytes; instrument n at table + 65 n.
namespace instrument {
inline constexpr std::uint32_t kBytes = 65;
inline constexpr std::uint32_t kKind = 0x00;        // 1 byte: 0 as stored; the GUS load sets 8 for a looped sample
inline constexpr std::uint32_t kText = 0x01;        // 45 bytes, zero-padded, read by no player
inline constexpr std::uint32_t kTextBytes = 45;
inline constexpr std::uint32_t kSample = 0x2E;      // ModulePointer to the sample's first byte
inline constexpr std::uint32_t kLength = 0x32;      // 4 bytes: sample bytes, 0 = no sample
inline constexpr std::uint32_t kC2Rate = 0x36;      // 2 bytes: Hz at which note 60 plays the sample
inline constexpr std::uint32_t kVolume = 0x38;      // 1 byte: default volume 0..64
inline constexpr std::uint32_t kLoopStart = 0x39;   // 4 bytes: byte offset in the sample
inline constexpr std::uint32_t kLoopEnd = 0x3D;     // 4 bytes: exclusive; 0 = no loop
static_assert(kLoopEnd + 4 == kBytes);
}  // namespace instrument

// PositionRecord, 66 bytes; position p at table + 66 p.
namespace position {
inline constexpr std::uint32_t kBytes = 66;
inline constexpr std::uint32_t kRowCount = 0x00;    // 2 bytes: rows of the position
inline constexpr std::uint32_t kTracks = 0x02;      // 16 ModulePointers, one per channel; null = silent
inline constexpr std::uint32_t kChannels = 16;
static_assert(kTracks + kChannels * kPointerBytes == kBytes);
}  // namespace position

// Track: a 3-byte header both players skip, then 3-byte events (row, code,
// value) in row order, ended by an event whose row is FFh.
namespace track {
inline constexpr std::uint32_t kHeaderBytes = 3;
inline constexpr std::uint32_t kEventBytes = 3;
inline constexpr std::uint8_t kEndRow = 0xFF;
}  // namespace track

// A note event: code 00h..7Fh is the note (60 plays the sample at its C-2
// rate, a semitone a step), value the volume 0..64.
inline constexpr std::uint8_t kFirstCommand = 0x80;  // codes below: notes
inline constexpr std::uint8_t kStrikeAgain = 0x7F;   // note code: the channel's current note again
inline constexpr std::uint8_t kKeepVolume = 0xFF;    // note value: keep the channel's volume

// Command codes 80h..98h; the value byte is the command's argument.
enum Command : std::uint8_t {
  kSetInstrument = 0x80,
  kSetSpeed = 0x81,
  kVolumeSlide = 0x82,
  kSetVolume = 0x83,
  kPitchSlide = 0x84,
  kUnused85 = 0x85,
  kTonePortamento = 0x86,
  kTremolo = 0x87,
  kArpeggio = 0x88,
  kVibrato = 0x89,
  kPortamentoVolumeSlide = 0x8A,
  kVibratoVolumeSlide = 0x8B,
  kPatternBreak = 0x8C,
  kPositionJump = 0x8D,
  kSyncMark = 0x8E,
  kRetrigger = 0x8F,
  kSampleOffset = 0x90,
  kFineVolumeSlide = 0x91,
  kFinePitchSlide = 0x92,
  kNoteDelay = 0x93,
  kNoteCut = 0x94,
  kSetTempo = 0x95,
  kExtraFinePitchSlide = 0x96,
  kSetPanning = 0x97,
  kPatternDelay = 0x98,
};
inline constexpr std::uint8_t kLastCommand = kPatternDelay;

}  // namespace kelvo::module_format
