// The song a magazine carries inside its DOS program's load image becomes
// the reader's ModuleImage, as loading the program under DOS made it;
// --module still chooses another, and a magazine without one leaves the
// reader its own.
#include <gtest/gtest.h>

#include <fstream>

#include "formats/carried_song_format.h"
#include "frontend/carried_song.h"
#include "frontend/session.h"
#include "music/module_image.h"

namespace kelvo::frontend {
namespace {

std::string binary_path(const std::string& name) { return std::string(KELVO_BINARY_DIR) + "/" + name; }

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// A DOS program whose load image is its 3-paragraph header's locator and the
// song, then a few archive bytes behind the image.
std::vector<std::uint8_t> magazine_carrying(const std::vector<std::uint8_t>& song) {
  const std::size_t image = (carried_song::kHeaderBytes + song.size() + 15) / 16 * 16;
  std::vector<std::uint8_t> file(image + 2, 0);  // and a directory length behind the image
  file[0] = 'M';
  file[1] = 'Z';
  put16(file, 2, std::uint32_t(image % 512));
  put16(file, 4, std::uint32_t((image + 511) / 512));
  put16(file, 8, carried_song::kHeaderParagraphs);
  std::copy(std::begin(carried_song::kTag), std::end(carried_song::kTag), file.begin() + carried_song::kLocatorAt);
  put32(file, carried_song::kLocatorAt + carried_song::locator::kOffset, std::uint32_t(carried_song::kHeaderBytes));
  put32(file, carried_song::kLocatorAt + carried_song::locator::kLength, std::uint32_t(song.size()));
  std::copy(song.begin(), song.end(), file.begin() + carried_song::kHeaderBytes);
  file[image] = 0x40;
  return file;
}

// The built-in song at another tempo: a real module image that is not the built-in.
std::vector<std::uint8_t> other_song() {
  const auto builtin = builtin_module_bytes();
  std::vector<std::uint8_t> song(builtin.begin(), builtin.end());
  song[0x4A] = 99;
  return song;
}

Options parse(std::vector<std::string_view> args) {
  ParseResult r = parse_options(args);
  EXPECT_TRUE(r.ok()) << r.error;
  return r.options;
}

TEST(CarriedSong, TheMagazinesSongBecomesTheModuleImage) {
  const std::string magazine = binary_path("carried_song_test.exe");
  write_bytes(magazine, magazine_carrying(other_song()));
  Session session(parse({"--magazine", magazine}), load_inputs(parse({"--magazine", magazine}), platform::Clock::Mode::Virtual));
  EXPECT_EQ(session.program.options.module_image, other_song());
  EXPECT_EQ(read_carried_song(magazine), other_song());
}

TEST(CarriedSong, ModuleStillChoosesAnotherSong) {
  const std::string magazine = binary_path("carried_song_test_override.exe");
  const std::string module = binary_path("carried_song_test_override.kmi");
  write_bytes(magazine, magazine_carrying(other_song()));
  const auto builtin = builtin_module_bytes();
  const std::vector<std::uint8_t> chosen(builtin.begin(), builtin.end());
  write_bytes(module, chosen);
  const Options o = parse({"--magazine", magazine, "--module", module});
  Session session(o, load_inputs(o, platform::Clock::Mode::Virtual));
  EXPECT_EQ(session.program.options.module_image, chosen);
}

TEST(CarriedSong, AMagazineWithoutOneLeavesTheReaderItsOwn) {
  const std::string magazine = binary_path("carried_song_test_none.exe");
  std::vector<std::uint8_t> file = magazine_carrying(other_song());
  file[carried_song::kLocatorAt] = 0;  // no locator: an issue without a song
  write_bytes(magazine, file);
  const Options o = parse({"--magazine", magazine});
  Session session(o, load_inputs(o, platform::Clock::Mode::Virtual));
  EXPECT_TRUE(session.program.options.module_image.empty());
  EXPECT_FALSE(read_carried_song(magazine));
  EXPECT_FALSE(read_carried_song(binary_path("carried_song_test_absent.exe")));
}

TEST(CarriedSong, ASongCutShortByTheEndOfTheFileIsNotTaken) {
  const std::string magazine = binary_path("carried_song_test_cut.exe");
  std::vector<std::uint8_t> file = magazine_carrying(other_song());
  file.resize(file.size() / 2);  // the header still claims the whole image
  write_bytes(magazine, file);
  EXPECT_FALSE(read_carried_song(magazine));
}

}  // namespace
}  // namespace kelvo::frontend
