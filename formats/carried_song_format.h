// An issue that carries its own song: the module image lies inside the DOS
// program's load image, ahead of the archive, where the reader keeps its
// ModuleImage. The archive is still found behind the image through the MZ
// header's page counts, so a larger image moves it without anything else
// changing.
//
// File layout of such an issue:
//
//   0000h  MZ header, 3 paragraphs: the 28 standard bytes, 4 zero bytes,
//          then at 0020h the song locator (16 bytes, below)
//   0030h  the stub's code and text, padded to a paragraph
//   ....   the module image, starting on a paragraph, padded to one
//   ....   end of the load image = the archive start
//
// Song locator (16 bytes at file offset 0020h):
//
//   +0  4  tag "KSNG"
//   +4  4  file offset of the module image (u32, a multiple of 16)
//   +8  4  length of the module image in bytes (u32)
//   +12 4  zero
//
// An issue without a song keeps the 2-paragraph header and has no locator.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "formats/le.h"

namespace kelvo::carried_song {

inline constexpr std::size_t kLocatorAt = 0x20;
inline constexpr std::size_t kLocatorBytes = 16;
inline constexpr std::size_t kHeaderParagraphs = 3;  // room for the locator
inline constexpr std::size_t kHeaderBytes = kHeaderParagraphs * 16;
inline constexpr std::uint8_t kTag[4] = {'K', 'S', 'N', 'G'};
inline constexpr std::size_t kModuleHeaderBytes = 76;  // the smallest image a player reads

namespace locator {
inline constexpr std::size_t kTag = 0;
inline constexpr std::size_t kOffset = 4;
inline constexpr std::size_t kLength = 8;
}  // namespace locator

struct SongPlace {
  std::uint32_t offset = 0;  // from the file start
  std::uint32_t length = 0;
};

// The image length an MZ header gives, as the reader computes it; nothing
// for a header shorter than 28 bytes or a page count of 0.
inline std::optional<std::uint32_t> mz_image_length(std::span<const std::uint8_t> file) {
  if (file.size() < 28) return std::nullopt;
  const std::uint32_t last = le::get16(file, 2);
  const std::uint32_t pages = le::get16(file, 4);
  if (pages == 0) return std::nullopt;
  return (pages - 1) * 512 + (last == 0 ? 512 : last);
}

// Where the song lies, from the file's first kHeaderBytes (or more). Nothing
// when the header has no locator, or one that does not describe a module
// image wholly inside the load image and behind the header.
inline std::optional<SongPlace> find_song(std::span<const std::uint8_t> head) {
  if (head.size() < kHeaderBytes) return std::nullopt;
  const std::optional<std::uint32_t> image = mz_image_length(head);
  if (!image) return std::nullopt;
  if (le::get16(head, 8) < kHeaderParagraphs) return std::nullopt;  // locator would be loaded code
  for (std::size_t k = 0; k < 4; ++k)
    if (head[kLocatorAt + locator::kTag + k] != kTag[k]) return std::nullopt;
  const SongPlace place{le::get32(head, kLocatorAt + locator::kOffset), le::get32(head, kLocatorAt + locator::kLength)};
  if (place.offset % 16 != 0 || place.offset < kHeaderBytes) return std::nullopt;
  if (place.length < kModuleHeaderBytes || !le::fits(*image, place.offset, place.length)) return std::nullopt;
  return place;
}

}  // namespace kelvo::carried_song
