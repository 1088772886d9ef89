// libFuzzer target: the reader's picture viewer on an arbitrary picture
// record. The input is the record as it lies in the archive, unscrambled
// (key 0), so every header field and run byte is the fuzzer's to choose; the
// viewer loads it as Space would, into display memory under a black DAC.
// A refused header is an ordinary outcome; a fault of the machine or of the
// sanitizers is a finding, and so is a refusal that left a graphics mode on.
//
// One PC and one Program serve every input (booting costs milliseconds):
// the record is written to the one host file, opened, loaded and closed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "program/dos_file.h"
#include "program/memory_map.h"
#include "tests/support/reader_fixture.h"

namespace {

using namespace kelvo;

class Harness {
 public:
  Harness() : dir_(fixture::fixture_directory("pcx_fuzz")), pc_(make_pc(dir_)), program_(pc_) {
    program_.shell.fade_mode = kFadeModeNo;
    pc_.dos.add_file_alias("PIC.DAT", (dir_ / "pic.dat").string());
    program_.content.archive_key = 0;
    program_.content.archive_base = 0;
  }

  void run(const std::uint8_t* data, std::size_t size) {
    {
      std::ofstream out(dir_ / "pic.dat", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    platform::Machine& m = pc_.machine;
    const platform::FarPtr name{0, memory_map::kReadBufferSegment};
    static constexpr char kName[] = "PIC.DAT";
    m.write_block(name, std::span(reinterpret_cast<const std::uint8_t*>(kName), sizeof kName));
    const auto handle = dos_file::open_for_reading(m, name);
    if (!handle) std::abort();
    program_.content.archive_file = *handle;
    set_text_mode();
    const bool shown = program_.display.load_picture(0);
    if (!shown && pc_.vga.registers().attr.graphics()) std::abort();
    dos_file::close(m, *handle);
  }

 private:
  static platform::PcOptions make_pc(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    platform::PcOptions o;
    o.host_dir = dir.string();
    o.clock_hms = std::array<int, 3>{12, 0, 0};
    return o;
  }
  void set_text_mode() {
    platform::Regs r;
    r.ax = 0x0003;
    pc_.machine.int86(0x10, r);
  }

  std::filesystem::path dir_;
  platform::PC pc_;
  Program program_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;  // libFuzzer calls from one thread
  harness.run(data, size);
  return 0;
}
