// An issue that carries its own song: the module image inside the DOS
// program's load image ahead of the archive, found by the locator in the
// header; built from a manifest's `music`, listed, unpacked and built again
// byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/archive_key.h"
#include "formats/carried_song_format.h"
#include "tests/support/mod_builder.h"
#include "tests/support/temp_dir.h"
#include "tools/kelvo-make/commands.h"
#include "tools/kelvo-make/dos_stub.h"
#include "tools/kelvo-make/issue.h"
#include "tools/kelvo-make/issue_reader.h"
#include "tools/kelvo-make/manifest.h"
#include "tools/toolkit/files.h"

namespace kelvo::make {
namespace {

using toolkit::testing::TempDir;
namespace fs = std::filesystem;

// Every issue in this file is written and read with this one key, so each read below sees the
// archive its write made.
constexpr std::uint16_t kKey = 0x4B17;

// Bytes that look like a module image to the tools (kind 1, 76 bytes and
// more); their length is odd so that the padding to a paragraph shows.
Bytes fake_song(std::size_t length) {
  Bytes song(length);
  // Each byte is i * 7 + 3 modulo 256, so the song is not one repeated value and a misplaced copy
  // shows in the std::equal check; byte 0 would be 3.
  for (std::size_t i = 0; i < length; ++i) song[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // Byte 0 is the kind the tools look at; 1 is the same value the manifest test expects from a
  // converted ProTracker file.
  song[0] = 1;
  return song;
}

// An issue of one article, "Songs" stored as SONG.TXT, whose one page holds only a 'K' in cell
// ch(3, 4), carrying the given song; an empty song gives an issue with no music.
Issue one_page_issue(Bytes song) {
  Issue issue;
  ScreenPage page;
  page.ch(3, 4) = 'K';
  issue.articles.push_back({"Songs", "SONG.TXT", {{page, -1}}});
  issue.song = std::move(song);
  return issue;
}

TEST(CarriedSong, LiesInsideTheLoadImageAheadOfTheArchive) {
  const Bytes song = fake_song(1001);
  const Bytes file = write_issue(one_page_issue(song), kKey);
  const auto place = carried_song::find_song(file);
  ASSERT_TRUE(place);
  // The song starts on a paragraph boundary, a multiple of 16 bytes from the start of the file.
  EXPECT_EQ(place->offset % 16, 0u);
  EXPECT_EQ(place->length, song.size());
  EXPECT_TRUE(std::equal(song.begin(), song.end(), file.begin() + place->offset));
  // mz_image_length reads the load image size from the MZ header, and the archive must begin
  // exactly there. With 1001 = 62 * 16 + 9 and the offset a multiple of 16, the image ends 7
  // padding bytes after the song.
  std::uint32_t image = 0;
  ASSERT_TRUE(mz_image_length(file, image));
  // The archive starts right behind the song, padded to a paragraph.
  EXPECT_EQ(image, (place->offset + song.size() + 15) / 16 * 16);
  EXPECT_EQ(get16(file, image), 64u);  // the directory length of one entry
  // Offset 8 of an MZ header holds the header's size in paragraphs. An issue with a song carries
  // exactly kHeaderParagraphs there, the value the HeaderOfTwoParagraphs case spoils.
  EXPECT_EQ(get16(file, 8), carried_song::kHeaderParagraphs);
}

// Without a song nothing is located, the file opens with dos_stub() byte for byte, and reading it
// back gives an empty song.
TEST(CarriedSong, AnIssueWithoutASongKeepsTheSmallStub) {
  const Bytes file = write_issue(one_page_issue({}), kKey);
  EXPECT_FALSE(carried_song::find_song(file));
  EXPECT_EQ(std::vector(file.begin(), file.begin() + static_cast<long>(dos_stub().size())), dos_stub());
  EXPECT_TRUE(read_issue(file, kKey).song.empty());
}

// 4099 = 256 * 16 + 3 leaves 13 padding bytes. Writing the read issue again must reproduce them
// and the header, so the output depends only on the issue and the key.
TEST(CarriedSong, ReadsBackAndWritesTheSameFile) {
  const Bytes file = write_issue(one_page_issue(fake_song(4099)), kKey);
  const ReadIssue read = read_issue(file, kKey);
  ASSERT_TRUE(read.whole());
  EXPECT_EQ(read.song, fake_song(4099));
  EXPECT_EQ(write_issue(read.to_issue(), kKey), file);
}

// One way of spoiling the locator or the header it relies on. damage edits a freshly written,
// valid file in place, and name becomes the test's name.
struct LocatorCase {
  const char* name;
  void (*damage)(Bytes&);
};

class CarriedSongLocator : public ::testing::TestWithParam<LocatorCase> {};

TEST_P(CarriedSongLocator, IsIgnoredUnlessItDescribesASongInsideTheImage) {
  Bytes file = write_issue(one_page_issue(fake_song(500)), kKey);
  // The undamaged file is found, so a failure after damage comes from that one change.
  ASSERT_TRUE(carried_song::find_song(file));
  GetParam().damage(file);
  EXPECT_FALSE(carried_song::find_song(file));
}

// Absolute file positions of the locator's offset and length fields: the locator's place in the
// header plus each field's place inside it.
constexpr std::size_t kOffsetField = carried_song::kLocatorAt + carried_song::locator::kOffset;
constexpr std::size_t kLengthField = carried_song::kLocatorAt + carried_song::locator::kLength;

// Each case breaks one condition find_song checks. A header of 2 paragraphs differs from
// kHeaderParagraphs, and offset + 4 leaves the paragraph grid. 0x10000 bytes exceed this small
// issue's image, and 75 is one byte under the 76 a module needs. 0xFFFFFFF0 plus any offset of 16
// or more passes 2^32, so offset + length added in 32 bits would wrap to a small number. A 40-byte
// file ends long before the song.
INSTANTIATE_TEST_SUITE_P(
    Damage, CarriedSongLocator,
    ::testing::Values(
        LocatorCase{"NoTag", [](Bytes& f) { f[carried_song::kLocatorAt] = 'X'; }},
        LocatorCase{"HeaderOfTwoParagraphs", [](Bytes& f) { set16(f, 8, 2); }},
        LocatorCase{"OffsetNotOnAParagraph", [](Bytes& f) { set32(f, kOffsetField, get32(f, kOffsetField) + 4); }},
        LocatorCase{"OffsetInsideTheHeader", [](Bytes& f) { set32(f, kOffsetField, 16); }},
        LocatorCase{"LongerThanTheImage", [](Bytes& f) { set32(f, kLengthField, 0x10000); }},
        LocatorCase{"ShorterThanAModuleHeader", [](Bytes& f) { set32(f, kLengthField, 75); }},
        LocatorCase{"LengthWrapsAroundFourGigabytes", [](Bytes& f) { set32(f, kLengthField, 0xFFFFFFF0u); }},
        LocatorCase{"CutShortHeader", [](Bytes& f) { f.resize(40); }}),
    [](const ::testing::TestParamInfo<LocatorCase>& info) { return std::string(info.param.name); });

// A 3000-byte song cut after 1000 bytes. read_issue must notice that the image runs past the end
// of the file, report the issue as not whole and keep no partial song.
TEST(CarriedSong, ReadingAFileCutShortInsideTheSongIsAProblemNotACrash) {
  Bytes file = write_issue(one_page_issue(fake_song(3000)), kKey);
  const auto place = carried_song::find_song(file);
  ASSERT_TRUE(place);
  // The MZ header still claims the whole image; the bytes behind 1000 are gone.
  file.resize(place->offset + 1000);
  const ReadIssue read = read_issue(file, kKey);
  EXPECT_FALSE(read.whole());
  EXPECT_TRUE(read.song.empty());
}

// A two-row ProTracker module with a pattern delay on two rows and two
// channels: four places, one pattern.
Bytes small_mod() {
  testing::ModBuilder mod;
  mod.sample(1).data = testing::square_wave(64, 16);
  mod.order() = {0};
  // One note on row 0, channel 0, played with sample 1 at the period amiga_period(2, 0) gives.
  mod.cell(0, 0, 0, 1, testing::amiga_period(2, 0));
  // Effect E with parameter E2 on rows 1 and 5 in channels 0 and 1: the four pattern delays the
  // converter warns about, all in pattern 0.
  for (int row : {1, 5})
    for (int ch : {0, 1}) mod.cell(0, row, ch, 0, 0, 0xE, 0xE2);
  return mod.bytes();
}

// Writes a manifest whose music names the given file, with one article of one page. The name goes
// between quotes unescaped, so it must hold no quote or backslash.
void write_manifest(const TempDir& dir, const std::string& music) {
  dir.write("page.txt", "A page with a song behind it.\n");
  dir.write("issue.toml", "music = \"" + music + "\"\n\n[[article]]\ntitle = \"Song\"\npages = [ \"page.txt\" ]\n");
}

TEST(CarriedSong, AManifestsProTrackerMusicIsConvertedIntoTheIssue) {
  TempDir dir;
  const Bytes mod = small_mod();
  dir.write("song.mod", std::string(mod.begin(), mod.end()));
  write_manifest(dir, "song.mod");
  const Manifest manifest = parse_manifest(toolkit::read_text_file(dir / "issue.toml"), "issue.toml");
  Diagnostics diagnostics;
  const Issue issue = assemble_issue(manifest, dir.path(), {}, diagnostics);
  // At least 76 bytes, the shortest module the tools take; this also makes reading song[0] below
  // valid.
  ASSERT_GE(issue.song.size(), 76u);
  EXPECT_EQ(issue.song[0], 1);  // a module the player takes
  // The pattern delays: one line for the effect in its pattern, not four.
  std::size_t delay_lines = 0;
  // Counts the warnings that mention the pattern delay; the four cells in one pattern must give
  // one line.
  for (const std::string& w : diagnostics.warnings())
    if (w.find("pattern delay") != std::string::npos) ++delay_lines;
  EXPECT_EQ(delay_lines, 1u);
}

// The command-line round trip: build, list, unpack, build again. Unpack stores the song as
// song.kmi and points music at it, so the second build reads a converted song instead of the
// ProTracker source and must still give the same bytes.
TEST(CarriedSong, BuildListUnpackBuildGivesTheSameFileByteForByte) {
  TempDir dir;
  const Bytes mod = small_mod();
  dir.write("song.mod", std::string(mod.begin(), mod.end()));
  write_manifest(dir, "song.mod");
  const std::string first = (dir / "first.exe").string(), second = (dir / "second.exe").string();
  ASSERT_EQ(cmd_build({(dir / "issue.toml").string(), "-o", first}), 0);
  EXPECT_EQ(cmd_list({first}), 0);
  ASSERT_EQ(cmd_unpack({first, "-o", (dir / "out").string()}), 0);
  ASSERT_TRUE(fs::exists(dir / "out/song.kmi"));
  const std::string manifest = toolkit::read_text_file(dir / "out/issue.toml");
  EXPECT_NE(manifest.find("music = \"song.kmi\""), std::string::npos) << manifest;
  ASSERT_EQ(cmd_build({(dir / "out/issue.toml").string(), "-o", second}), 0);
  EXPECT_EQ(toolkit::read_file(first), toolkit::read_file(second));
  // Build ran without --key, so the default key reads the first file; its song must equal what
  // unpack wrote.
  EXPECT_EQ(read_issue(toolkit::read_file(first), formats::kDefaultArchiveKey).song,
            toolkit::read_file(dir / "out/song.kmi"));
}

// Five bytes of text are no module, so assembling must throw a MakeError whose message names
// song.mod. A music file that does not exist throws as well.
TEST(CarriedSong, MusicThatIsNoSongIsAnErrorNamingTheFile) {
  TempDir dir;
  dir.write("song.mod", "hello");
  write_manifest(dir, "song.mod");
  const Manifest manifest = parse_manifest(toolkit::read_text_file(dir / "issue.toml"), "issue.toml");
  Diagnostics diagnostics;
  try {
    assemble_issue(manifest, dir.path(), {}, diagnostics);
    // Reached only if assemble_issue returned instead of throwing.
    FAIL() << "no error";
  } catch (const MakeError& e) {
    EXPECT_NE(std::string(e.what()).find("song.mod"), std::string::npos) << e.what();
  }
  write_manifest(dir, "missing.mod");
  EXPECT_THROW(assemble_issue(parse_manifest(toolkit::read_text_file(dir / "issue.toml"), "issue.toml"),
                              dir.path(), {}, diagnostics),
               MakeError);
}

}  // namespace
}  // namespace kelvo::make
