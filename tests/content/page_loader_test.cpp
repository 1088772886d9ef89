// load_entry: pages read through DOS, unpacked, descrambled into the
// PageStore, and what damaged records turn into.
#include <gtest/gtest.h>

#include "tests/support/issue_builders.h"
#include "tests/support/reader_fixture.h"
#include "tests/content/test_tag.h"

namespace kelvo::fixture {
namespace {

// Opens the archive and loads entry `index` without showing it.
void load(Reader& r, std::uint16_t index) {
  r.content().reader.loaded_entry = index;
  r.content().load_entry();
}

void expect_page(Reader& r, std::uint16_t page, const ScreenPage& expected, const char* what) {
  const PageImage& got = r.content().page_image(page);
  for (std::size_t i = 0; i < expected.cells.size(); ++i)
    ASSERT_EQ(got[i], expected.cells[i]) << what << ": page " << page << " byte " << i;
}

// A page with every character and attribute value in it, in varied runs.
ScreenPage varied_page() {
  ScreenPage p;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      const int k = r * 80 + c;
      p.set(r, c, std::uint8_t((k / 3) & 0xFF), std::uint8_t((k * 7 / 5) & 0xFF));
    }
  return p;
}

class KeyedLoad : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(KeyedLoad, PagesComeOutAsTheyWereWritten) {
  ArchiveWriter w;
  w.key = GetParam();
  w.entries.push_back({"Varied", {{varied_page(), 0, {}, {}}, {ScreenPage::filled('A', 0x1E), 0x1234, {}, {}}}, {}, {}});
  Reader r(w.build(), test_tag(), {.key = GetParam()});
  ASSERT_TRUE(r.content().open_archive());
  load(r, 0);
  expect_page(r, 1, varied_page(), "varied");
  expect_page(r, 2, ScreenPage::filled('A', 0x1E), "filled");
  EXPECT_EQ(r.content().picture_offsets[0], 0u);
  EXPECT_EQ(r.content().picture_offsets[1], 0x1234u);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyedLoad, ::testing::Values(0x0000, 0x4B17, 0xA55A, 0xFFFF),
                         [](const auto& info) {
                           std::string name = "key_";
                           for (int shift = 12; shift >= 0; shift -= 4)
                             name += "0123456789ABCDEF"[(info.param >> shift) & 0xF];
                           return name;
                         });

TEST(LoadEntry, AStoredAttributeTurnsToItsScreenForm) {
  // Stored 1Eh (written here as its screen form E1h) shows as E1h; 41h stays 41h.
  ArchiveWriter w;
  w.key = 0x3C5A;
  w.entries.push_back({"Attr", {{ScreenPage::filled(0x41, 0xE1), 0, {}, {}}}, {}, {}});
  const auto planes = scrambled_planes(ScreenPage::filled(0x41, 0xE1), w.key);
  ASSERT_EQ(planes[2000] ^ 0x3C, 0x1E);  // the file holds the stored form
  Reader r(w.build(), test_tag(), {.key = 0x3C5A});
  ASSERT_TRUE(r.content().open_archive());
  load(r, 0);
  EXPECT_EQ(r.content().page_image(1)[0], 0x41);
  EXPECT_EQ(r.content().page_image(1)[1], 0xE1);
}

TEST(LoadEntry, AShorterArticleReplacesOnlyItsOwnSlots) {
  Reader r(numbered_issue({9, 3}).build(), test_tag());
  ASSERT_TRUE(r.content().open_archive());
  load(r, 0);
  load(r, 1);
  for (std::uint16_t p = 1; p <= 3; ++p) {
    EXPECT_EQ(r.content().page_image(p)[0], page_mark(1, p)) << p;
    EXPECT_EQ(r.content().picture_offsets[p - 1u], p % 2 ? 0x10100u + p : 0u) << p;
  }
  for (std::uint16_t p = 4; p <= 9; ++p) {
    EXPECT_EQ(r.content().page_image(p)[0], page_mark(0, p)) << p;
    EXPECT_EQ(r.content().picture_offsets[p - 1u], p % 2 ? 0x10000u + p : 0u) << p;
  }
}

TEST(LoadEntry, AnEntryOfNoPagesKeepsThePreviousArticlesPages) {
  Reader r(numbered_issue({4, 0}).build(), test_tag());
  ASSERT_TRUE(r.content().open_archive());
  load(r, 0);
  load(r, 1);
  EXPECT_EQ(r.content().page_count(1), 0);
  for (std::uint16_t p = 1; p <= 4; ++p) EXPECT_EQ(r.content().page_image(p)[0], page_mark(0, p)) << p;
  EXPECT_EQ(r.content().picture_offsets[0], 0x10001u);
}

TEST(LoadEntry, PagesBeyondFifteenAreNotLoaded) {
  Reader r(numbered_issue({20}).build(), test_tag());
  ASSERT_TRUE(r.content().open_archive());
  r.content().picture_offsets[15] = 0xCAFE;
  load(r, 0);
  EXPECT_EQ(r.content().page_count(0), 15);
  for (std::uint16_t p = 1; p <= 15; ++p) EXPECT_EQ(r.content().page_image(p)[0], page_mark(0, p)) << p;
  EXPECT_EQ(r.content().picture_offsets[14], 0x10000u + 15);
  EXPECT_EQ(r.content().picture_offsets[15], 0xCAFEu) << "the 16th slot is not a page's";
}

TEST(LoadEntry, OutputBeyondFourThousandBytesIsIgnored) {
  ArchiveWriter w;
  std::vector<std::uint8_t> planes = scrambled_planes(ScreenPage::filled('Q', 0x2F), w.key);
  planes.resize(6000, 0x55);  // 2000 bytes too many
  w.entries.push_back({"Long", {{{}, 0, pack_rle(planes), {}}, {ScreenPage::filled('R', 0x3F), 0, {}, {}}}, {}, {}});
  Reader r(w.build(), test_tag());
  ASSERT_TRUE(r.content().open_archive());
  load(r, 0);
  expect_page(r, 1, ScreenPage::filled('Q', 0x2F), "first 4000 bytes");
  expect_page(r, 2, ScreenPage::filled('R', 0x3F), "next record");
}

// Where a record is damaged, what it does not give shows as blank cells:
// spaces in screen attribute F0h (the frame's empty page area), never the
// previous article's bytes.
const ScreenPage kBlank = ScreenPage::filled(0x20, 0xF0);

ScreenPage upper_rows_of(const ScreenPage& page, std::size_t cells) {
  ScreenPage p = kBlank;
  for (std::size_t k = 0; k < cells; ++k) p.cells[2 * k] = page.cells[2 * k];
  return p;
}

struct DamageCase {
  const char* name;
  // Changes the second entry of a {4, 2} issue (the first is loaded before it).
  void (*damage)(ArchiveWriter&, std::vector<std::uint8_t>& file);
  ScreenPage page1;
  ScreenPage page2;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedRecord : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedRecord, ShowsBlankWhereDataIsMissing) {
  ArchiveWriter w = numbered_issue({4, 2});
  std::vector<std::uint8_t> file;
  GetParam().damage(w, file);
  if (file.empty()) file = w.build();
  Reader r(file, test_tag());
  ASSERT_TRUE(r.content().open_archive());
  load(r, 0);
  load(r, 1);
  expect_page(r, 1, GetParam().page1, "page 1");
  expect_page(r, 2, GetParam().page2, "page 2");
}

ScreenPage mark_page(int entry, int page) { return ScreenPage::filled(page_mark(entry, page), page_attribute(page)); }

// The character plane of a page, and nothing else: its attributes are missing.
std::vector<std::uint8_t> character_plane_only(const ScreenPage& page, std::uint16_t key) {
  std::vector<std::uint8_t> planes = scrambled_planes(page, key);
  planes.resize(2000);
  return pack_rle(planes);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, DamagedRecord,
    ::testing::Values(
        DamageCase{"short_stream_leaves_attributes_blank",
                   [](ArchiveWriter& w, std::vector<std::uint8_t>&) {
                     w.entries[1].pages[0].packed_override = character_plane_only(mark_page(1, 1), w.key);
                   },
                   upper_rows_of(mark_page(1, 1), 2000), mark_page(1, 2)},
        DamageCase{"literal_promising_more_than_the_stream_holds",
                   [](ArchiveWriter& w, std::vector<std::uint8_t>&) {
                     std::vector<std::uint8_t> packed = character_plane_only(mark_page(1, 1), w.key);
                     packed.push_back(0x7F);  // 127 attribute bytes promised, 2 held
                     packed.push_back(std::uint8_t(0x1F ^ (w.key >> 8)));
                     packed.push_back(std::uint8_t(0x1F ^ (w.key >> 8)));
                     w.entries[1].pages[0].packed_override = packed;
                   },
                   [] {
                     ScreenPage p = upper_rows_of(mark_page(1, 1), 2000);
                     p.cells[1] = 0xF1;
                     p.cells[3] = 0xF1;
                     return p;
                   }(),
                   mark_page(1, 2)},
        DamageCase{"packed_length_above_8192_reads_the_first_8192",
                   [](ArchiveWriter& w, std::vector<std::uint8_t>&) {
                     // 4000 bytes of literal character data, then 5000 bytes of filler
                     // that never reach the page; the next record must still be found.
                     std::vector<std::uint8_t> packed = character_plane_only(mark_page(1, 1), w.key);
                     while (packed.size() < 9000) packed.push_back(0x00);  // empty literals
                     packed[8191] = 0x85;  // a run cut at the 8192-byte limit emits nothing
                     w.entries[1].pages[0].packed_override = packed;
                   },
                   upper_rows_of(mark_page(1, 1), 2000), mark_page(1, 2)},
        DamageCase{"file_ends_inside_the_entry",
                   [](ArchiveWriter& w, std::vector<std::uint8_t>& file) {
                     file = w.build();
                     // Keep the second entry's first header and 10 packed bytes.
                     const auto& e0 = w.entries[0];
                     std::size_t first_record = w.image_bytes() + 2 + 2 * 64;
                     for (const auto& p : e0.pages) first_record += 6 + pack_rle(scrambled_planes(p.screen, w.key)).size();
                     file.resize(first_record + 6 + 10);
                   },
                   // The 10 bytes left are five runs of 127 characters.
                   upper_rows_of(mark_page(1, 1), 5 * 127), kBlank},
        DamageCase{"data_offset_beyond_the_file",
                   [](ArchiveWriter& w, std::vector<std::uint8_t>&) {
                     w.entries[1].data_offset_override = 0x00FFFFF0;
                   },
                   kBlank, kBlank}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::fixture
