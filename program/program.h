// The reader as one object: the DOS program's static state, split by
// subsystem, owned together. A test builds a fresh PC and Program per case.
#pragma once

#include <cstdint>
#include <vector>

#include "content/content.h"
#include "display/display.h"
#include "formats/archive_key.h"
#include "music/music.h"
#include "platform/pc.h"
#include "shell/shell.h"

namespace kelvo {

// Settings of the program that the host chooses.
struct ProgramOptions {
  // The key the archive's pages and pictures are scrambled with.
  std::uint16_t archive_key = formats::kDefaultArchiveKey;
  // A module image to play instead of the built-in song; empty: the built-in.
  std::vector<std::uint8_t> module_image;
};

class Program {
 public:
  explicit Program(platform::PC& pc, ProgramOptions options = {});
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Runs the program from its entry point until it ends through DOS
  // function 4Ch, and returns the return code it ended with.
  int run();

  platform::PC& pc;
  platform::Machine& m;
  ProgramOptions options;

  // Built in this order: each is handed only what it uses of the others.
  Shell shell;
  Content content;
  Display display;
  Music music;
};

}  // namespace kelvo
