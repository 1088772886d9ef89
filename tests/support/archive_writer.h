// A small writer of "kelvo17.exe" files for the content tests: an MZ image of
// a chosen length, then the archive (directory, page records), packed and
// scrambled with a chosen key. It is written from the file layout alone,
// independently of kelvo-make, and can also produce damaged files on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::fixture {

// A page as the screen shows it: 2000 cells of character and screen attribute.
struct ScreenPage {
  std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(4000, 0);

  static ScreenPage filled(std::uint8_t character, std::uint8_t screen_attribute);
  // Every cell of column c holds character first_character + c: the page on
  // screen and the column it shows can be read from any cell.
  static ScreenPage column_numbered(std::uint8_t first_character, std::uint8_t screen_attribute);
  void set(int row, int column, std::uint8_t character, std::uint8_t screen_attribute);
  std::uint8_t character(int row, int column) const { return cells[std::size_t(row * 80 + column) * 2]; }
  std::uint8_t attribute(int row, int column) const { return cells[std::size_t(row * 80 + column) * 2 + 1]; }
};

struct FixturePage {
  ScreenPage screen;
  std::uint32_t picture_offset = 0;
  // Packed bytes to store instead of packing `screen`, for damaged records.
  std::optional<std::vector<std::uint8_t>> packed_override;
  // A packed length to write in the header instead of the true one.
  std::optional<std::uint16_t> length_override;
};

struct FixtureEntry {
  std::string title;  // raw bytes; up to 41 fill the field, the rest is cut
  std::vector<FixturePage> pages;
  std::optional<std::uint16_t> page_count_override;
  std::optional<std::uint32_t> data_offset_override;
};

class ArchiveWriter {
 public:
  std::uint16_t key = 0x4B17;
  std::uint16_t mz_pages = 3;            // MZ header: 512-byte pages of the image
  std::uint16_t mz_last_page_bytes = 100;  // MZ header: bytes in the last page, 0 = full
  std::vector<FixtureEntry> entries;
  // Directory bytes behind the entries (ignored by the reader).
  std::size_t directory_slack = 0;
  std::optional<std::uint16_t> directory_length_override;

  // The image length the MZ fields describe.
  std::uint32_t image_bytes() const;
  // The whole file: image (header and filler), then the archive.
  std::vector<std::uint8_t> build() const;
};

// Run-length packing: runs of 3 or more as run packets, the rest as literals.
std::vector<std::uint8_t> pack_rle(const std::vector<std::uint8_t>& bytes);
// The two scrambled planes of a page, ready to pack.
std::vector<std::uint8_t> scrambled_planes(const ScreenPage& page, std::uint16_t key);

}  // namespace kelvo::fixture
