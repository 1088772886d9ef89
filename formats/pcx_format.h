// The PCX picture as an issue carries it (scrambled with the key) and
// kelvo-make reads it from a file: a 128-byte header, run-length coded image
// lines, and for 256 colours a marker byte and a 768-byte palette behind them.
// All words little-endian.
//
// The reader shows two forms only: 640x480 in 16 colours (4 planes of 1 bit,
// mode 12h) and 320x200 in 256 colours (1 plane of 8 bits, mode 13h).
#pragma once

#include <cstdint>

namespace kelvo::pcx_format {

namespace header {
inline constexpr std::uint32_t kBytes = 128;
inline constexpr std::uint32_t kManufacturer = 0;    // 1 byte: 0Ah
inline constexpr std::uint32_t kVersion = 1;         // 1 byte: 0..5, not checked
inline constexpr std::uint32_t kEncoding = 2;        // 1 byte: 1 = run-length coding
inline constexpr std::uint32_t kBitsPerPixel = 3;    // 1 byte: per plane, 1 or 8 here
inline constexpr std::uint32_t kXmin = 4;            // word, signed
inline constexpr std::uint32_t kYmin = 6;            // word, signed
inline constexpr std::uint32_t kXmax = 8;            // word, signed: inclusive
inline constexpr std::uint32_t kYmax = 10;           // word, signed: inclusive
inline constexpr std::uint32_t kExtras = 12;         // DPI and the 16-colour palette: bytes 12..63
inline constexpr std::uint32_t kPalette16 = 16;      // 48 bytes: 16 RGB triples of 8 bits
inline constexpr std::uint32_t kReserved = 64;       // 1 byte: 0
inline constexpr std::uint32_t kPlanes = 65;         // 1 byte: 4 or 1 here
inline constexpr std::uint32_t kBytesPerLine = 66;   // word: per plane line, even, padding included
inline constexpr std::uint32_t kPaletteInfo = 68;    // word: 1 = colour
}  // namespace header

inline constexpr std::uint8_t kManufacturerZsoft = 0x0A;
inline constexpr std::uint8_t kEncodingRle = 1;
// A byte with both top bits set heads a run of (byte & 3Fh) copies of the
// byte behind it; any other byte stands for itself.
inline constexpr std::uint8_t kRunFlags = 0xC0;
inline constexpr std::uint8_t kRunCountMask = 0x3F;
// Behind the image of a 256-colour picture: this marker, then 768 palette bytes.
inline constexpr std::uint8_t kPaletteMarker = 0x0C;
inline constexpr std::uint32_t kPalette256Bytes = 768;

}  // namespace kelvo::pcx_format
