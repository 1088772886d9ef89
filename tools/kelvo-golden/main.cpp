// kelvo-golden --regenerate: runs the reader headless as the golden-frame
// test does and writes the frame to tests/golden/frame.png and
// docs/frame.png in the source tree. Nothing else writes them.
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/png.h"
#include "tests/support/golden_frame.h"
#include "tools/toolkit/files.h"
#include "tools/toolkit/options.h"

namespace {

namespace toolkit = kelvo::toolkit;

constexpr toolkit::OptionSpec kOptions[] = {
    {.name = "--regenerate", .help = "take the frame and write both files", .required = true},
};

}  // namespace

int main(int argc, char** argv) {
  const toolkit::CommandSpec spec{.program = "kelvo-golden",
                                  .options = kOptions,
                                  .about = std::string("Writes the headless frame after the start-up fade-in to\n  ") +
                                           kelvo::golden::kGoldenPath + " and " + kelvo::golden::kDocsPath +
                                           "\nin the source tree.\n"};
  const std::vector<std::string> args(argv + 1, argv + argc);
  const toolkit::CommandLine line = toolkit::read_command_line(spec, args, std::cout, std::cerr);
  if (line.exit_status) return *line.exit_status;
  try {
    const kelvo::platform::Frame frame = kelvo::golden::take_frame();
    for (const char* path : {kelvo::golden::kGoldenPath, kelvo::golden::kDocsPath}) {
      const std::string full = std::string(KELVO_SOURCE_DIR) + "/" + path;
      toolkit::write_file_with(full, [&](const std::filesystem::path& temporary) {
        kelvo::platform::write_png(temporary.string(), frame);
      });
      std::cout << "wrote " << full << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kelvo-golden: " << e.what() << "\n";
    return 1;
  }
}
