// kelvo-make module: converts a ProTracker module into a module image.
#include <iostream>
#include <string>

#include "program/memory_map.h"
#include "tools/kelvo-make/commands.h"
#include "tools/kelvo-make/song_files.h"
#include "tools/modimage/module_image_writer.h"
#include "tools/modimage/protracker.h"
#include "tools/toolkit/files.h"

namespace kelvo::make {
namespace {

// The single option is marked required, and cmd_module dereferences its value without a check on
// that basis.
constexpr toolkit::OptionSpec kModuleOptions[] = {
    {.name = "--output",
     .takes = toolkit::Takes::Value,
     .help = "the module image to write",
     .value_name = "OUT.kmi",
     .alias = 'o',
     .required = true},
};

// The effects and the commands they become, from the converter's own table.
std::string effect_list() {
  std::string out = "Effects become commands:\n\n";
  for (const auto& e : modimage::effect_table()) {
    std::string name = e.name;
    // Pads the name with spaces, or cuts it, to 32 characters so the command column lines up. For
    // example, an 8-letter name gets 24 spaces.
    name.resize(32, ' ');
    out += "  " + std::string(e.effect) + "  " + name + e.command + "\n";
  }
  out += "\nAn effect without a command is reported with its pattern, position, row\n"
         "and channel, and left out.\n";
  return out;
}

}  // namespace

const toolkit::CommandSpec& module_command() {
  // A function-local static, built on the first call, so effect_list runs once and every later
  // call returns the same object.
  static const toolkit::CommandSpec spec{
      .program = "kelvo-make module",
      .operands = "IN.mod",
      .min_operands = 1,
      .max_operands = 1,
      .options = kModuleOptions,
      .about = "Converts a ProTracker module (M.K., M!K!, FLT4, 4CHN to 8CHN) into a module\n"
               "image: samples to unsigned 8-bit, finetunes to C-2 rates, loops in bytes,\n"
               "patterns to shared tracks.\n",
      .details = effect_list()};
  return spec;
}

int cmd_module(const Args& args) {
  const toolkit::CommandLine line = toolkit::read_command_line(module_command(), args, std::cout, std::cerr);
  // When read_command_line has already settled the outcome, its status is returned and nothing is
  // converted.
  if (line.exit_status) return *line.exit_status;
  const std::string input = line.args.operands[0];
  const std::string output = *line.args.value("--output");
  try {
    toolkit::output_target(output);
    // Checked before anything is read or written, so a mistyped command cannot overwrite the
    // module it reads.
    toolkit::refuse_same_file(output, input);
    const toolkit::Bytes bytes = toolkit::read_file(input, kMaxProtrackerBytes);
    const auto conversion = toolkit::about_file(input, [&] { return modimage::convert_protracker(bytes); });
    // Notes do not stop the conversion; each one is printed with the input's name in front.
    for (const auto& n : conversion.notes) std::cerr << input << ": " << n.to_string() << "\n";
    const auto image = modimage::write_module_image(conversion.song);
    toolkit::write_file(output, image);
    // int{} prints the channel count as a number even if the field is a byte-sized type that would
    // otherwise stream as a character.
    std::cerr << output << ": " << image.size() << " bytes, " << conversion.song.order.size() << " positions, "
              << int{conversion.song.channel_count} << " channels\n";
    // Only a warning: the image has already been written and the status stays 0.
    if (image.size() > memory_map::kModuleMaxBytes)
      std::cerr << output << ": larger than the " << memory_map::kModuleMaxBytes / 1024
                << " KB the reader's load image holds for its song: the reader would stay silent\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kelvo::make
