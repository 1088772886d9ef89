// kelvo-make module: converts a ProTracker module into a module image.
#include <iostream>
#include <string>

#include "program/memory_map.h"
#include "tools/kelvo-make/commands.h"
#include "tools/kelvo-make/module_files.h"
#include "tools/modimage/module_image_writer.h"
#include "tools/modimage/protracker.h"

namespace kelvo::make {
namespace {

void module_help(std::ostream& out) {
  out << "usage: kelvo-make module IN.mod -o OUT.kmi\n"
         "\n"
         "Converts a ProTracker module (M.K., M!K!, FLT4, 4CHN to 8CHN) into a module\n"
         "image: samples to unsigned 8-bit, finetunes to C-2 rates, loops in bytes,\n"
         "patterns to shared tracks. Effects become commands:\n\n";
  for (const auto& e : modimage::effect_table()) {
    std::string name = e.name;
    name.resize(32, ' ');
    out << "  " << e.effect << "  " << name << e.command << "\n";
  }
  out << "\nAn effect without a command is reported with its pattern, position, row\n"
         "and channel, and left out.\n";
}

}  // namespace

int cmd_module(const Args& args) {
  std::string input, output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      module_help(std::cout);
      return 0;
    } else if (args[i] == "-o" && i + 1 < args.size()) {
      output = args[++i];
    } else if (input.empty() && !args[i].empty() && args[i][0] != '-') {
      input = args[i];
    } else {
      module_help(std::cerr);
      return 2;
    }
  }
  if (input.empty() || output.empty()) {
    module_help(std::cerr);
    return 2;
  }
  const auto bytes = read_host_file(input);
  if (!bytes) {
    std::cerr << "kelvo-make: cannot read " << input << "\n";
    return 1;
  }
  try {
    const auto conversion = modimage::convert_protracker(*bytes);
    for (const auto& n : conversion.notes) std::cerr << input << ": " << n.to_string() << "\n";
    const auto image = modimage::write_module_image(conversion.song);
    if (!write_host_file(output, image)) {
      std::cerr << "kelvo-make: cannot write " << output << "\n";
      return 1;
    }
    std::cerr << output << ": " << image.size() << " bytes, " << conversion.song.order.size() << " positions, "
              << int{conversion.song.channel_count} << " channels\n";
    if (image.size() > memory_map::kModuleMaxBytes)
      std::cerr << output << ": larger than the " << memory_map::kModuleMaxBytes / 1024
                << " KB the reader's load image holds for its song: the reader would stay silent\n";
  } catch (const std::exception& e) {
    std::cerr << "kelvo-make: " << input << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kelvo::make
