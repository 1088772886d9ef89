// libFuzzer over an arbitrary "kelvo17.exe" (content_fuzz, and content_load_fuzz
// built with KELVO_FUZZ_NO_SLIDES, which stops before the slides): open it, then load every entry
// and draw every page's title bar fields, and turn pages forward, backward
// and by the function keys. Any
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

#include "program/dos_file.h"
#include "tests/support/reader_fixture.h"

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
    auto content = std::make_unique<Content>(pc_.machine, program_.shell, program_.options.archive_key);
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

  // Every entry loaded and every page of it drawn into the title bar: all
  // the work that depends on the file's contents. Slide frames cost 4000
  // check points each and do the same copy whatever the file holds, so the
  // keys' own paths (Enter, Right, Left, F-keys, Up, Down) run with a few
  // turns on the first entry and the last.
  static void read_everything(Content& c) {
    const std::uint16_t last = c.reader.last_entry_index;
    for (std::uint16_t e = 0; e <= last; ++e) {
      c.reader.selected_entry = e;
      c.draw_menu();
      c.reader.loaded_entry = e;
      c.load_entry();
      c.draw_title_bar();
      for (std::uint16_t p = 1; p <= c.loaded_page_count(); ++p) {
        c.reader.current_page = p;
        c.draw_page_counter();
        c.draw_picture_marker();
      }
    }
#ifdef KELVO_FUZZ_NO_SLIDES
    // The quick variant: the contents' paths only, many more inputs a second.
    return;
#endif
    c.start_reading();
    for (std::uint16_t e = 1; e <= last; ++e) c.select_next_entry();
    c.open_selected_entry();
    const std::uint16_t pages = c.loaded_page_count();
    c.next_page();
    c.next_page();
    c.previous_page();
    for (const int n : {int(pages), 1, pages + 1, 0, 12}) c.go_to_page(std::uint16_t(n));
    c.next_page();
    c.previous_page();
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
