// kelvo-romfont: the ROM font's build tool.
//
//   kelvo-romfont import-psf FONT.psf OUT.txt   PSF1 (unzipped) -> text form, CP437 order
//   kelvo-romfont to-cpp FONT.txt OUT.cpp        text form -> C++ source (build step)
#include <iostream>
#include <string>
#include <vector>

#include "tools/romfont/font_text.h"
#include "tools/romfont/psf.h"
#include "tools/toolkit/files.h"
#include "tools/toolkit/options.h"

namespace {

namespace toolkit = kelvo::toolkit;

// Written at the top of the text form by import-psf; every line starts with '#', so
// parse_font_text reads it as comment lines when to-cpp runs later.
constexpr const char* kHeader =
    "# The BIOS ROM 8x16 font of the emulated VGA, code page 437 order.\n"
    "# Taken from default8x16.psf of Debian's console-data package (GPL-2.0;\n"
    "# see NOTICE in this folder). Each glyph: \"glyph XX\", then 16 rows of\n"
    "# 8 dots, '#' set, '.' clear. Converted at build time by kelvo-romfont.\n";

}  // namespace

int main(int argc, char** argv) {
  const toolkit::CommandSpec spec{
      .program = "kelvo-romfont",
      .operands = "COMMAND FONT OUT",
      .min_operands = 3,
      .max_operands = 3,
      .about = "Converts the ROM font of the emulated VGA between its forms.\n",
      .details = "Commands:\n" +
                 toolkit::two_columns({{"import-psf", "FONT is a PSF1 font (unzipped); OUT the text form, in code\npage 437 order"},
                                       {"to-cpp", "FONT is the text form; OUT the C++ source of the build"}})};
  const std::vector<std::string> args(argv + 1, argv + argc);
  const toolkit::CommandLine line = toolkit::read_command_line(spec, args, std::cout, std::cerr);
  // When the command line was already answered or rejected, its status is returned and no file is
  // touched.
  if (line.exit_status) return *line.exit_status;
  const std::string& command = line.args.operands[0];
  const std::string& font = line.args.operands[1];
  const std::string& output = line.args.operands[2];
  // The command is checked before any file is read, so a misspelt command gets a usage message
  // rather than a file error.
  if (command != "import-psf" && command != "to-cpp")
    return toolkit::usage_mistake(spec, "unknown command '" + command + "'", std::cerr);
  try {
    if (command == "import-psf") {
      const toolkit::Bytes psf = toolkit::read_file(font);
      // The conversion runs inside about_file with FONT's path, and its result goes to OUT only
      // once the whole font has converted.
      const auto glyphs = toolkit::about_file(font, [&] { return kelvo::romfont::cp437_from_psf1(psf); });
      toolkit::write_text_file(output, kelvo::romfont::format_font_text(glyphs, kHeader));
    } else {
      const std::string text = toolkit::read_text_file(font);
      // parse_font_text throws on the first faulty line, so OUT is never written from a partial
      // font.
      const auto glyphs = toolkit::about_file(font, [&] { return kelvo::romfont::parse_font_text(text); });
      toolkit::write_text_file(output, kelvo::romfont::font_cpp_source(glyphs));
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kelvo-romfont: " << e.what() << "\n";
    return 1;
  }
}
