// kelvo-golden --regenerate: runs the reader headless as the golden-frame
// test does and writes the frame to tests/golden/frame.png and
// docs/frame.png, then plays the built-in song as the golden-song test does
// and writes its trace to tests/golden/song.trace, all in the source tree.
// Nothing else writes them.
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/png.h"
#include "tests/support/golden_frame.h"
#include "tests/support/golden_song.h"
#include "tools/toolkit/files.h"
#include "tools/toolkit/options.h"

namespace {

namespace golden = kelvo::golden;
namespace toolkit = kelvo::toolkit;

constexpr toolkit::OptionSpec kOptions[] = {
    {.name = "--regenerate", .help = "take the frame and the song trace and write the files", .required = true},
};

}  // namespace

int main(int argc, char** argv) {
  const toolkit::CommandSpec spec{.program = "kelvo-golden",
                                  .options = kOptions,
                                  .about = std::string("Writes the headless frame after the start-up fade-in to\n  ") +
                                           golden::kGoldenPath + " and " + golden::kDocsPath +
                                           ",\nand the built-in song's ticks up to its loop to " +
                                           golden::kSongTracePath + ", in the source tree.\n"};
  const std::vector<std::string> args(argv + 1, argv + argc);
  const toolkit::CommandLine line = toolkit::read_command_line(spec, args, std::cout, std::cerr);
  if (line.exit_status) return *line.exit_status;
  try {
    const kelvo::platform::Frame frame = golden::take_frame();
    for (const char* path : {golden::kGoldenPath, golden::kDocsPath}) {
      const std::string full = std::string(KELVO_SOURCE_DIR) + "/" + path;
      toolkit::write_file_with(full, [&](const std::filesystem::path& temporary) {
        kelvo::platform::write_png(temporary.string(), frame);
      });
      std::cout << "wrote " << full << "\n";
    }
    const auto ticks = golden::trace_song();
    const std::string full = std::string(KELVO_SOURCE_DIR) + "/" + golden::kSongTracePath;
    const std::string text = golden::song_trace_text(ticks);
    toolkit::write_file(full, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    std::cout << "wrote " << full << " (" << ticks.size() << " ticks)\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kelvo-golden: " << e.what() << "\n";
    return 1;
  }
}
