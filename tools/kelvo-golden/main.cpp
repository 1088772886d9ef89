// kelvo-golden --regenerate: runs the reader headless as the golden-frame
// test does and writes the frame to tests/golden/frame.png and
// docs/frame.png, then plays the built-in song as the golden-song test does
// and writes its trace to tests/golden/song.trace, all in the source tree.
// Nothing else writes them.
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "platform/frontend/png.h"
#include "tests/golden/golden_frame.h"
#include "tests/golden/golden_song.h"

namespace golden = kelvo::golden;

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) != "--regenerate") {
    std::cerr << "usage: kelvo-golden --regenerate\n"
              << "  writes the headless frame after the start-up fade-in to\n"
              << "  " << golden::kGoldenPath << " and " << golden::kDocsPath << ",\n"
              << "  and the built-in song's ticks up to its loop to " << golden::kSongTracePath << "\n";
    return 2;
  }
  try {
    const kelvo::platform::Frame frame = golden::take_frame();
    for (const char* path : {golden::kGoldenPath, golden::kDocsPath}) {
      const std::string full = std::string(KELVO_SOURCE_DIR) + "/" + path;
      kelvo::platform::write_png(full, frame);
      std::cout << "wrote " << full << "\n";
    }
    const auto ticks = golden::trace_song();
    const std::string full = std::string(KELVO_SOURCE_DIR) + "/" + golden::kSongTracePath;
    std::ofstream out(full, std::ios::binary);
    out << golden::song_trace_text(ticks);
    out.close();
    if (!out) throw std::runtime_error("cannot write " + full);
    std::cout << "wrote " << full << " (" << ticks.size() << " ticks)\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kelvo-golden: " << e.what() << "\n";
    return 1;
  }
}
