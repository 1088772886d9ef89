// kelvo-romfont: the ROM font's build tool.
//
//   kelvo-romfont import-psf FONT.psf OUT.txt   PSF1 (unzipped) -> text form, CP437 order
//   kelvo-romfont to-cpp FONT.txt OUT.cpp        text form -> C++ source (build step)
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/whole_file.h"
#include "tools/romfont/font_text.h"
#include "tools/romfont/psf.h"

namespace {

using kelvo::tools::read_file;
using kelvo::tools::write_file;

constexpr const char* kHeader =
    "# The BIOS ROM 8x16 font of the emulated VGA, code page 437 order.\n"
    "# Taken from default8x16.psf of Debian's console-data package (GPL-2.0;\n"
    "# see NOTICE in this folder). Each glyph: \"glyph XX\", then 16 rows of\n"
    "# 8 dots, '#' set, '.' clear. Converted at build time by kelvo-romfont.\n";

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "import-psf") {
      const std::string file = read_file(args[1]);
      const std::vector<std::uint8_t> bytes(file.begin(), file.end());
      write_file(args[2], kelvo::romfont::format_font_text(kelvo::romfont::cp437_from_psf1(bytes), kHeader));
      return 0;
    }
    if (args.size() == 3 && args[0] == "to-cpp") {
      write_file(args[2],
                 kelvo::romfont::font_cpp_source(kelvo::romfont::parse_font_text(read_file(args[1]))));
      return 0;
    }
    std::cerr << "usage: kelvo-romfont import-psf FONT.psf OUT.txt | to-cpp FONT.txt OUT.cpp\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "kelvo-romfont: " << e.what() << "\n";
    return 1;
  }
}
