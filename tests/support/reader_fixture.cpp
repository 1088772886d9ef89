/*
 * Gives each test its own directory and emulated PC. The constructor clears the directory, writes
 * the image as kelvo17.exe, boots a PC whose DOS works there at a fixed clock, and builds the
 * Program on it. The destructor destroys them in reverse order and deletes the directory. The
 * screen accessors read the text buffer straight from emulated memory at segment B800h.
 */
#include "tests/support/reader_fixture.h"

#include <array>
#include <cctype>
#include <fstream>
#include <unistd.h>

namespace kelvo::fixture {

std::filesystem::path fixture_directory(const std::string& tag) {
  std::string name = "kelvo-content-" + std::to_string(::getpid()) + "-";
  // Every character that is not alphanumeric becomes an underscore, so a tag always yields a
  // single path component; the process id keeps concurrent test processes apart.
  for (char c : tag) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return std::filesystem::temp_directory_path() / name;
}

Reader::Reader(const std::vector<std::uint8_t>& file, const std::string& tag, ReaderOptions options)
    : dir_(fixture_directory(tag)) {
  // This drops whatever an earlier fixture with the same process and tag left behind.
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  if (!file.empty()) {
    std::ofstream out(dir_ / "kelvo17.exe", std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  platform::PcOptions pc_options;
  pc_options.host_dir = dir_.string();
  pc_options.clock_hms = std::array<int, 3>{12, 0, 0};
  pc_ = std::make_unique<platform::PC>(pc_options);
  ProgramOptions program_options;
  program_options.archive_key = options.key;
  program_ = std::make_unique<Program>(*pc_, program_options);
  // No sound card in these machines: the reader then runs silent.
  program_->shell.sound_config.card = kCardNone;
  if (options.fades_off) {
    // As after start-up with Scroll Lock on: frame_wait does the frame work
    // and returns without waiting for the retrace.
    program_->shell.fade_mode = kFadeModeNo;
    program_->shell.frame_work_on = 1;
  }
}

Reader::~Reader() {
  // The Program was built on *pc_, so it is destroyed first.
  program_.reset();
  pc_.reset();
  std::error_code ignored;
  // Using the error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(dir_, ignored);
}

bool Reader::start() {
  if (!content().open_archive()) return false;
  content().start_reading();
  return true;
}

std::uint8_t Reader::character(int row, int column) {
  // Each 80-column cell takes two bytes, character first. For example, row 1, column 2 sits at
  // offset 164, and its attribute at 165.
  return pc_->machine.read8(platform::FarPtr{std::uint16_t((row * 80 + column) * 2), 0xB800});
}

std::uint8_t Reader::attribute(int row, int column) {
  return pc_->machine.read8(platform::FarPtr{std::uint16_t((row * 80 + column) * 2 + 1), 0xB800});
}

std::string Reader::text(int row, int first, int last) {
  std::string s;
  for (int c = first; c <= last; ++c) s += char(character(row, c));
  return s;
}

}  // namespace kelvo::fixture
