// libFuzzer over an arbitrary "kelvo17.exe": open it, then open every entry
// and turn every page, forward, backward and by the function keys. Any
// fault of the machine (an access outside memory) or of the sanitizers is a
// finding; a failed open is an ordinary outcome.
//
// Booting a PC costs milliseconds, so one PC and one Program serve every
// input, and each input gets a fresh Content: everything the content code
// keeps lives there, and what it leaves in emulated memory (ReadBuffer,
// directory) it clears before use. The file it opened is closed again after
// each input, since DOS has only 15 handles.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

#include "content/dos_file.h"
#include "tests/content/reader_fixture.h"

namespace {

using namespace kelvo;

class Harness {
 public:
  Harness() : dir_(fixture::fixture_directory("fuzz")), pc_(make_pc(dir_)), program_(pc_) {
    program_.shell.sound_config.card = kCardNone;
    program_.shell.fade_mode = kFadeModeNo;  // two frames a slide, no retrace waits
    program_.shell.frame_work_on = 1;
  }

  void run(const std::uint8_t* data, std::size_t size) {
    {
      std::ofstream out(dir_ / "kelvo17.exe", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    auto content = std::make_unique<Content>(program_);
    if (!content->open_archive()) return;
    read_everything(*content);
    dos_file::close(pc_.machine, content->archive_file);
  }

 private:
  static platform::PcOptions make_pc(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    platform::PcOptions o;
    o.host_dir = dir.string();
    o.clock_hms = std::array<int, 3>{12, 0, 0};
    return o;
  }

  static void read_everything(Content& c) {
    c.start_reading();
    const std::uint16_t last = c.reader.last_entry_index;
    for (std::uint16_t e = 0; e <= last; ++e) {
      if (e > 0) {
        c.select_next_entry();
        c.open_selected_entry();
      }
      const std::uint16_t pages = c.loaded_page_count();
      // Every page forward and back again (one more turn each way than
      // there are pages, to try the ends), then the function keys' jumps
      // both ways and past the end. Each slide frame costs 4000 check
      // points, so the jumps are a few telling ones rather than all twelve.
      for (std::uint16_t p = 0; p <= pages; ++p) c.next_page();
      for (std::uint16_t p = 0; p <= pages; ++p) c.previous_page();
      for (const std::uint16_t n : {12, 1, std::uint16_t(pages + 1), pages, 0}) c.go_to_page(n);
    }
    for (std::uint16_t e = 0; e <= last; ++e) c.select_previous_entry();
  }

  std::filesystem::path dir_;
  platform::PC pc_;
  Program program_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One machine for the whole run (see above); libFuzzer calls from one thread.
  static Harness harness;
  harness.run(data, size);
  return 0;
}
