/*
 * Builds fixture archive files byte by byte. build() lays down an MZ image of the length
 * image_bytes() computes, then appends a directory of 64-byte entries followed by each entry's
 * page records. Each page's screen is split into two key-scrambled planes by scrambled_planes and
 * packed by pack_rle, unless an override supplies the packed bytes. Optional overrides of lengths,
 * counts and offsets are written in place of the computed values, so damaged files come out of the
 * same path. All multi-byte fields are little-endian.
 */
#include "tests/support/archive_writer.h"

#include <algorithm>

namespace kelvo::fixture {

namespace {
// The put helpers overwrite bytes already present in the vector; the append helpers grow it.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = std::uint8_t(v);
  out[at + 1] = std::uint8_t(v >> 8);
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}
void append16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}
void append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
// Swaps the two halves of the byte: 1Fh becomes F1h.
std::uint8_t rotate_nibbles(std::uint8_t a) { return std::uint8_t((a >> 4) | (a << 4)); }
}  // namespace

ScreenPage ScreenPage::filled(std::uint8_t character, std::uint8_t screen_attribute) {
  ScreenPage p;
  for (std::size_t i = 0; i < 2000; ++i) {
    p.cells[2 * i] = character;
    p.cells[2 * i + 1] = screen_attribute;
  }
  return p;
}

ScreenPage ScreenPage::column_numbered(std::uint8_t first_character, std::uint8_t screen_attribute) {
  ScreenPage p;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) p.set(r, c, std::uint8_t(first_character + c), screen_attribute);
  return p;
}

void ScreenPage::set(int row, int column, std::uint8_t character, std::uint8_t screen_attribute) {
  // Cells run row by row, two bytes each: row 1, column 2 is cell 82, at bytes 164 and 165.
  cells[std::size_t(row * 80 + column) * 2] = character;
  cells[std::size_t(row * 80 + column) * 2 + 1] = screen_attribute;
}

// A packet is either a count byte of 1 to 127 followed by that many literal bytes, or 80h|run
// followed by the repeated byte. Example: AA AA AA AA 01 02 packs to 84 AA 02 01 02. Empty input
// gives empty output.
std::vector<std::uint8_t> pack_rle(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> literal;
  const auto flush = [&] {
    if (literal.empty()) return;
    out.push_back(std::uint8_t(literal.size()));
    out.insert(out.end(), literal.begin(), literal.end());
    literal.clear();
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == bytes[i] && run < 127) ++run;
    if (run >= 3) {
      flush();
      out.push_back(std::uint8_t(0x80 | run));
      out.push_back(bytes[i]);
      i += run;
    } else {
      literal.push_back(bytes[i++]);
      // A literal is flushed at 127 bytes so its count byte keeps the top bit clear.
      if (literal.size() == 127) flush();
    }
  }
  flush();
  return out;
}

std::vector<std::uint8_t> scrambled_planes(const ScreenPage& page, std::uint16_t key) {
  std::vector<std::uint8_t> planes(4000);
  for (std::size_t k = 0; k < 2000; ++k) {
    // The first plane holds characters XORed with the key's low byte; the second holds
    // nibble-swapped attributes XORed with its high byte.
    planes[k] = std::uint8_t(page.cells[2 * k] ^ (key & 0xFF));
    planes[2000 + k] = std::uint8_t(rotate_nibbles(page.cells[2 * k + 1]) ^ (key >> 8));
  }
  return planes;
}

std::uint32_t ArchiveWriter::image_bytes() const {
  // All pages but the last are full 512 bytes. With the defaults that is 2 × 512 + 100 = 1124.
  return (std::uint32_t(mz_pages) - 1) * 512u + (mz_last_page_bytes == 0 ? 512u : mz_last_page_bytes);
}

std::vector<std::uint8_t> ArchiveWriter::build() const {
  const std::uint32_t image = image_bytes();
  std::vector<std::uint8_t> file(image, 0x90);
  file[0] = 'M';
  file[1] = 'Z';
  put16(file, 2, mz_last_page_bytes);
  put16(file, 4, mz_pages);
  // Only the signature, last-page byte count and page count are set; the rest of the header is
  // zero, and the image after it stays 90h filler.
  for (std::size_t i = 6; i < 28; ++i) file[i] = 0;

  const std::size_t directory_bytes = entries.size() * 64 + directory_slack;
  std::vector<std::uint8_t> archive;
  append16(archive, directory_length_override.value_or(std::uint16_t(directory_bytes)));
  archive.resize(2 + directory_bytes, 0);
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const FixtureEntry& entry = entries[e];
    const std::size_t at = 2 + e * 64;
    std::copy_n(entry.title.begin(), std::min<std::size_t>(entry.title.size(), 41), archive.begin() + std::ptrdiff_t(at));
    std::copy_n("PAGE.TXT", 8, archive.begin() + std::ptrdiff_t(at + 41));
    // By default this entry's data starts where the archive ends at this moment, which is where
    // its page records are appended next. The offset counts from the archive's start, including
    // its 2-byte length.
    put32(archive, at + 54, entry.data_offset_override.value_or(std::uint32_t(archive.size())));
    put16(archive, at + 62, entry.page_count_override.value_or(std::uint16_t(entry.pages.size())));
    for (const FixturePage& page : entry.pages) {
      const std::vector<std::uint8_t> packed =
          page.packed_override.value_or(pack_rle(scrambled_planes(page.screen, key)));
      // Each page record is a 16-bit packed length and a 32-bit picture offset, then the packed
      // bytes.
      append16(archive, page.length_override.value_or(std::uint16_t(packed.size())));
      append32(archive, page.picture_offset);
      archive.insert(archive.end(), packed.begin(), packed.end());
    }
  }
  file.insert(file.end(), archive.begin(), archive.end());
  return file;
}

}  // namespace kelvo::fixture
