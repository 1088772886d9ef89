// kelvo-make render and play: a song on an emulated sound card.
#include <iostream>

#include "tools/kelvo-make/commands.h"

namespace kelvo::make {

int cmd_render(const Args&) {
  std::cerr << "kelvo-make: render is not available yet\n";
  return 1;
}

int cmd_play(const Args&) {
  std::cerr << "kelvo-make: play is not available yet\n";
  return 1;
}

}  // namespace kelvo::make
