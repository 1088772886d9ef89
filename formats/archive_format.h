// The archive appended behind the program image: its fixed sizes and the
// little-endian readers of its records. Every reader here takes a span and
// checks its size, so no field is read from outside the bytes given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/le.h"

namespace kelvo::archive {

// The program opens its own file by this fixed name, in DOS's current directory.
inline constexpr char kArchiveFileName[] = "kelvo17.exe";

inline constexpr std::size_t kMzHeaderBytes = 28;
inline constexpr std::size_t kEntryBytes = 64;         // one ArticleEntry
inline constexpr std::size_t kTitleFieldBytes = 41;    // title, NUL-padded
inline constexpr std::size_t kTitleMaxChars = 40;
inline constexpr std::uint16_t kDirectoryLimit = 6400;  // D must stay below this
inline constexpr std::size_t kPageRecordHeaderBytes = 6;

// The archive: a directory length word D, D bytes of 64-byte entries, then
// the page records and picture records the entries point at.
inline constexpr std::size_t kDirectoryLengthBytes = 2;

// ArticleEntry fields, offsets within the 64-byte entry.
namespace entry {
inline constexpr std::size_t kTitle = 0;        // 41 bytes: up to 40 characters, NUL-padded
inline constexpr std::size_t kFileName = 41;    // 13 bytes: an 8.3 name and its NUL; never read by the reader
inline constexpr std::size_t kFileNameBytes = 13;
inline constexpr std::size_t kDataOffset = 54;  // dword: the first PageRecord, from the archive start
inline constexpr std::size_t kReserved = 58;    // 4 bytes: 0
inline constexpr std::size_t kReservedBytes = 4;
inline constexpr std::size_t kPageCount = 62;   // word: pages of the article
static_assert(kTitle + kTitleFieldBytes == kFileName && kFileName + kFileNameBytes == kDataOffset);
static_assert(kPageCount + 2 == kEntryBytes);
}  // namespace entry

// PageRecord header fields; L packed page bytes follow it.
namespace page_record {
inline constexpr std::size_t kPackedBytes = 0;    // word: L
inline constexpr std::size_t kPictureOffset = 2;  // dword: from the archive start; 0 = no picture
}  // namespace page_record

// A field that would cross the end of its span reads as 0.
inline std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) { return le::get16(b, at); }
inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) { return le::get32(b, at); }

// MZ header fields the archive's finding reads.
namespace mz {
inline constexpr std::size_t kLastPageBytes = 2;  // word: bytes in the last 512-byte page; 0 = full
inline constexpr std::size_t kPages = 4;          // word: 512-byte pages of the image, the last one included
}  // namespace mz

// The length of the MZ load image, from the first 28 bytes of the header.
// The "MZ" signature is not tested: the program only needs the image end.
inline std::uint32_t mz_image_bytes(std::span<const std::uint8_t, kMzHeaderBytes> header) {
  const std::uint32_t last_page_bytes = le16(header, mz::kLastPageBytes);  // 0: the last page is full; else 1..511 (not checked)
  const std::uint32_t pages = le16(header, mz::kPages);            // 512-byte pages, a partial last one included
  // 32-bit arithmetic as the program does it: a page count of 0 wraps round,
  // which puts the archive past any file end, so the directory reads as empty.
  return (pages - 1) * 512u + (last_page_bytes == 0 ? 512u : last_page_bytes);
}

// One 64-byte ArticleEntry of the directory.
struct ArticleEntry {
  std::array<std::uint8_t, kTitleMaxChars> title{};  // characters of the program's font
  std::uint8_t title_chars = 0;                        // 0..40: up to the NUL, at most 40
  std::uint32_t data_offset = 0;                       // first PageRecord, from the archive start
  std::uint16_t page_count = 0;                        // 0..65535 as stored

  std::span<const std::uint8_t> title_text() const { return {title.data(), title_chars}; }
};

inline ArticleEntry read_article_entry(std::span<const std::uint8_t, kEntryBytes> raw) {
  ArticleEntry e;
  // A title with no NUL in its 41 bytes is cut at 40, the most the field may hold.
  while (e.title_chars < kTitleMaxChars && raw[e.title_chars] != 0) {
    e.title[e.title_chars] = raw[e.title_chars];
    ++e.title_chars;
  }
  // Bytes 41..53 hold an 8.3 file name and 58..61 are reserved: the reader never reads them.
  e.data_offset = le32(raw, entry::kDataOffset);
  e.page_count = le16(raw, entry::kPageCount);
  return e;
}

// The 6-byte header of a PageRecord.
struct PageRecordHeader {
  std::uint16_t packed_bytes = 0;    // L: packed bytes behind the header, 0..65535 as stored
  std::uint32_t picture_offset = 0;  // from the archive start; 0: no picture
};

inline PageRecordHeader read_page_record_header(std::span<const std::uint8_t, kPageRecordHeaderBytes> raw) {
  return PageRecordHeader{le16(raw, page_record::kPackedBytes), le32(raw, page_record::kPictureOffset)};
}

}  // namespace kelvo::archive
