// The MZ image length and the directory entry reader.
#include <gtest/gtest.h>

#include <array>

#include "formats/archive_format.h"

namespace kelvo::archive {
namespace {

// One header case: the page count and last-page byte count written into the header, and the image
// length mz_image_bytes must report for them.
struct MzCase {
  const char* name;
  std::uint16_t pages;
  std::uint16_t last_page_bytes;
  std::uint32_t image_bytes;
};

class MzImageLength : public ::testing::TestWithParam<MzCase> {};

// The header stays zero except for the signature and two little-endian words: the last-page count
// at offset 2 and the page count at offset 4. The cases fit (pages - 1) * 512 plus the last-page
// count, with a count of 0 standing for a full page. For example, 928 * 512 + 232 = 475368, and 10
// pages with 0 give 5120.
TEST_P(MzImageLength, IsWhereTheArchiveStarts) {
  std::array<std::uint8_t, kMzHeaderBytes> header{};
  header[0] = 'M';
  header[1] = 'Z';
  header[2] = std::uint8_t(GetParam().last_page_bytes);
  header[3] = std::uint8_t(GetParam().last_page_bytes >> 8);
  header[4] = std::uint8_t(GetParam().pages);
  header[5] = std::uint8_t(GetParam().pages >> 8);
  EXPECT_EQ(mz_image_bytes(header), GetParam().image_bytes);
}

INSTANTIATE_TEST_SUITE_P(Headers, MzImageLength,
                         ::testing::Values(MzCase{"sample_issue_740E8h", 929, 232, 475368},
                                           MzCase{"last_page_full", 10, 0, 5120}, MzCase{"one_byte", 1, 1, 1},
                                           MzCase{"one_full_page", 1, 0, 512},
                                           MzCase{"largest_header_values", 65535, 511, 33553919}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the title, offset and page count are read back. The offset is little-endian at bytes 54 to
// 57, so 78 56 34 12 gives 0x12345678, and bytes 62 and 63 give 0x010F. The name written at 41 and
// the byte at 58 must not leak into these fields.
TEST(ReadArticleEntry, TakesTitleUpToItsNulAndTheNumbersFromTheirPlaces) {
  std::array<std::uint8_t, kEntryBytes> raw{};
  const char title[] = "Kelvo";
  std::copy_n(title, 5, raw.begin());
  raw[6] = 'X';  // behind the NUL: not part of the title
  const char name[] = "ARTICLE.TXT";
  std::copy_n(name, 11, raw.begin() + 41);
  raw[54] = 0x78; raw[55] = 0x56; raw[56] = 0x34; raw[57] = 0x12;
  raw[58] = 0xAA;  // reserved, never read
  raw[62] = 0x0F; raw[63] = 0x01;
  const ArticleEntry e = read_article_entry(raw);
  EXPECT_EQ(std::string(e.title_text().begin(), e.title_text().end()), "Kelvo");
  EXPECT_EQ(e.data_offset, 0x12345678u);
  EXPECT_EQ(e.page_count, 0x010F);
}

// With no NUL anywhere in the first 54 bytes, the title is still cut at 40 characters rather than
// running on through the name bytes.
TEST(ReadArticleEntry, TitleWithoutNulStopsAtFortyCharacters) {
  std::array<std::uint8_t, kEntryBytes> raw{};
  std::fill_n(raw.begin(), 54, std::uint8_t('A'));  // title and file name fields all non-NUL
  const ArticleEntry e = read_article_entry(raw);
  EXPECT_EQ(e.title_text().size(), 40u);
}

}  // namespace
}  // namespace kelvo::archive
