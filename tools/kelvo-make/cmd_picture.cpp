// kelvo-make picture: a PNG to a PCX of a form the reader shows.
#include <iostream>

#include "tools/kelvo-make/commands.h"
#include "tools/kelvo-make/png_picture.h"
#include "tools/toolkit/files.h"

namespace kelvo::make {
namespace {

constexpr toolkit::OptionSpec kPictureOptions[] = {
    {.name = "--output",
     .takes = toolkit::Takes::Value,
     .help = "the PCX to write",
     .value_name = "OUT.pcx",
     .alias = 'o',
     .required = true},
    {.name = "--form",
     .takes = toolkit::Takes::Value,
     .help = "640x480x16 or 320x200x256 (default: the first for\nimages wider than 320 pixels)",
     .value_name = "FORM"},
};

constexpr const char* kAbout = R"(Converts a PNG (any size, colour type and bit depth) into a PCX the reader
shows: scaled to fit with its aspect kept (centred on black) by a triangle
filter, quantised by libimagequant to the best 16 or 256 colours with error
diffusion. Prints the mean error against the scaled source, per channel
out of 255. A manifest's page may name the PNG itself instead.
)";

}  // namespace

const toolkit::CommandSpec& picture_command() {
  static const toolkit::CommandSpec spec{.program = "kelvo-make picture",
                                         .operands = "IN.png",
                                         .min_operands = 1,
                                         .max_operands = 1,
                                         .options = kPictureOptions,
                                         .about = kAbout};
  return spec;
}

int cmd_picture(const Args& args) {
  const toolkit::CommandLine line = toolkit::read_command_line(picture_command(), args, std::cout, std::cerr);
  if (line.exit_status) return *line.exit_status;
  // form stays empty without --form, and default_form then chooses after the image has been read:
  // 640x480x16 for images wider than 320 pixels, per the help text.
  std::optional<PictureKind> form;
  if (const auto text = line.args.value("--form")) {
    form = picture_form_from_text(*text);
    // Unknown form text is a usage error with exit 2, reported before the input file is opened.
    if (!form) {
      std::cerr << "kelvo-make picture: --form is 640x480x16 or 320x200x256, not '" << *text
                << "' (see kelvo-make picture --help)\n";
      return 2;
    }
  }
  const std::string input = line.args.operands[0];
  const std::string output = *line.args.value("--output");
  try {
    const RgbImage image = read_png(toolkit::read_file(input), input);
    const PictureConversion converted = picture_from_image(image, form.value_or(default_form(image)));
    toolkit::write_file(output, write_pcx(converted.picture));
    // The report goes to stderr and comes only after the PCX has been written.
    std::cerr << output << ": " << picture_conversion_text(image, converted) << '\n';
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}

}  // namespace kelvo::make
