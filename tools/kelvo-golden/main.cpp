// kelvo-golden --regenerate: runs the reader headless as the golden-frame
// test does and writes the frame to tests/golden/frame.png and
// docs/frame.png in the source tree. Nothing else writes them.
#include <iostream>
#include <stdexcept>
#include <string>

#include "frontend/png.h"
#include "tests/support/golden_frame.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) != "--regenerate") {
    std::cerr << "usage: kelvo-golden --regenerate\n"
                 "  writes the headless frame after the start-up fade-in to\n"
                 "  " << kelvo::golden::kGoldenPath << " and " << kelvo::golden::kDocsPath << "\n";
    return 2;
  }
  try {
    const kelvo::platform::Frame frame = kelvo::golden::take_frame();
    for (const char* path : {kelvo::golden::kGoldenPath, kelvo::golden::kDocsPath}) {
      const std::string full = std::string(KELVO_SOURCE_DIR) + "/" + path;
      kelvo::platform::write_png(full, frame);
      std::cout << "wrote " << full << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kelvo-golden: " << e.what() << "\n";
    return 1;
  }
}
