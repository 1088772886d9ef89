// Opening the program's own file through DOS and reading the directory.
#include <gtest/gtest.h>

#include "tests/support/issue_builders.h"
#include "tests/support/reader_fixture.h"
#include "tests/content/test_tag.h"

namespace kelvo::fixture {
namespace {

// Copies an entry's title out of the opened directory as a string, so tests can compare it with
// "Entry n".
std::string title_of(Content& c, std::uint16_t index) {
  const archive::ArticleEntry e = c.entry(index);
  return std::string(e.title_text().begin(), e.title_text().end());
}

struct DirectoryCase {
  const char* name;
  std::uint16_t directory_bytes;
  bool accepted;
  std::uint16_t last_entry_index;  // when accepted
};

void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

class DirectoryLength : public ::testing::TestWithParam<DirectoryCase> {};

// The issue has one one-page entry per whole 64-byte slot, at most 99, padded by the remainder
// when under 6400, and the header then claims directory_bytes. For example, 100 bytes gives one
// entry plus 36 bytes of slack and last index 0. 6399 gives 99 entries plus 63 bytes and last
// index 98. 6400 still builds 99 entries but is refused. So lengths from 64 to 6399 open, and the
// last index is length / 64 - 1.
TEST_P(DirectoryLength, DecidesWhetherTheArchiveOpens) {
  const DirectoryCase& c = GetParam();
  ArchiveWriter w = numbered_issue(std::vector<int>(std::min<std::size_t>(c.directory_bytes / 64, 99), 1));
  w.directory_slack = c.directory_bytes < 6400 ? c.directory_bytes % 64 : 0;
  w.directory_length_override = c.directory_bytes;
  Reader r(w.build(), test_tag());
  EXPECT_EQ(r.content().open_archive(), c.accepted);
  // The timer keeps serving the music after the open either way.
  EXPECT_EQ(r.program().shell.background_tick, 1);
  if (c.accepted) {
    EXPECT_EQ(r.content().reader.last_entry_index, c.last_entry_index);
    EXPECT_EQ(r.content().archive_failure(), ArchiveFailure::None);
    // The archive base equals the length of the MZ image, so the directory is read from right
    // behind the image.
    EXPECT_EQ(r.content().archive_base, w.image_bytes());
  } else {
    EXPECT_NE(r.content().archive_failure(), ArchiveFailure::None);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, DirectoryLength,
    ::testing::Values(DirectoryCase{"fourteen_entries", 896, true, 13},
                      DirectoryCase{"one_entry_and_slack", 100, true, 0},
                      DirectoryCase{"one_entry_exactly", 64, true, 0},
                      DirectoryCase{"largest_accepted", 6399, true, 98},
                      DirectoryCase{"too_long", 6400, false, 0},
                      DirectoryCase{"longest_word", 65535, false, 0},
                      DirectoryCase{"empty", 0, false, 0},
                      DirectoryCase{"one_byte", 1, false, 0},
                      DirectoryCase{"no_whole_entry", 63, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  std::uint16_t directory_bytes;
  ArchiveFailure failure;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class OpenFailure : public ::testing::TestWithParam<FailureCase> {};

// A length of zero reports NoArchive, while 40 bytes (less than one entry) and 6400 bytes both
// report DirectoryLengthOutOfRange.
TEST_P(OpenFailure, NamesItsCause) {
  ArchiveWriter w = numbered_issue({1});
  w.directory_length_override = GetParam().directory_bytes;
  Reader r(w.build(), test_tag());
  ASSERT_FALSE(r.content().open_archive());
  EXPECT_EQ(r.content().archive_failure(), GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(Causes, OpenFailure,
                         ::testing::Values(FailureCase{"zero", 0, ArchiveFailure::NoArchive},
                                           FailureCase{"partial_entry", 40, ArchiveFailure::DirectoryLengthOutOfRange},
                                           FailureCase{"too_long", 6400, ArchiveFailure::DirectoryLengthOutOfRange}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no file at all the open fails as FileNotFound, a separate cause from a bad directory, and
// background_tick is still 1 on this path.
TEST(OpenArchive, FailsWithoutTheFileInTheCurrentDirectory) {
  Reader r({}, test_tag());
  EXPECT_FALSE(r.content().open_archive());
  EXPECT_EQ(r.content().archive_failure(), ArchiveFailure::FileNotFound);
  EXPECT_EQ(r.program().shell.background_tick, 1);
}

// Cutting the file to image_bytes leaves the MZ image with nothing behind it, which reads as
// NoArchive rather than FileNotFound.
TEST(OpenArchive, FailsForAProgramWithNothingAppended) {
  ArchiveWriter w;
  std::vector<std::uint8_t> file = w.build();
  file.resize(w.image_bytes());  // the image alone
  Reader r(file, test_tag());
  EXPECT_FALSE(r.content().open_archive());
  EXPECT_EQ(r.content().archive_failure(), ArchiveFailure::NoArchive);
}

struct MzFileCase {
  const char* name;
  std::uint16_t pages;
  std::uint16_t last_page_bytes;
  std::uint32_t archive_base;
};

class ArchiveStart : public ::testing::TestWithParam<MzFileCase> {};

// Only the header's page fields change, yet entry 0 must still read 2 pages and its title at the
// new base. So the base is taken from the header, not from a fixed place.
TEST_P(ArchiveStart, LiesBehindTheImageTheHeaderDescribes) {
  ArchiveWriter w = numbered_issue({2});
  w.mz_pages = GetParam().pages;
  w.mz_last_page_bytes = GetParam().last_page_bytes;
  Reader r(w.build(), test_tag());
  ASSERT_TRUE(r.content().open_archive());
  EXPECT_EQ(r.content().archive_base, GetParam().archive_base);
  EXPECT_EQ(r.content().entry(0).page_count, 2);
  EXPECT_EQ(title_of(r.content(), 0), "Entry 0");
}

INSTANTIATE_TEST_SUITE_P(Headers, ArchiveStart,
                         ::testing::Values(MzFileCase{"sample_issue_740E8h", 929, 232, 475368},
                                           MzFileCase{"last_page_full", 10, 0, 5120}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenArchive, DirectoryCutShortByTheFileEndReadsAsEmptyEntries) {
  // Three entries' worth of directory, then the file ends; ten are promised.
  ArchiveWriter w = numbered_issue({0, 0, 0});
  // 640 bytes promise 640 / 64 = 10 entries, so the last index is 9 even though only entries 0 to
  // 2 are in the file.
  w.directory_length_override = 640;
  Reader r(w.build(), test_tag());
  ASSERT_TRUE(r.content().open_archive());
  EXPECT_EQ(r.content().reader.last_entry_index, 9);
  EXPECT_EQ(title_of(r.content(), 2), "Entry 2");
  // Entries 3 to 9 lie past the file end and come back with an empty title, no pages and offset 0,
  // instead of failing the open.
  for (std::uint16_t e = 3; e <= 9; ++e) {
    EXPECT_EQ(r.content().entry(e).title_text().size(), 0u) << e;
    EXPECT_EQ(r.content().entry(e).page_count, 0) << e;
    EXPECT_EQ(r.content().entry(e).data_offset, 0u) << e;
  }
}

}  // namespace
}  // namespace kelvo::fixture
