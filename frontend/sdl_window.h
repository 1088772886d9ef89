// The window front end: the emulated PC in real time, its frames shown in an
// SDL2 window as a VGA monitor would show them, the host keyboard as its
// keyboard, its sound card through the host's audio device.
#pragma once

#include <ostream>

#include "frontend/options.h"

namespace kelvo::frontend {

// Runs the reader in a window until it ends; returns the host's exit status.
int run_window(const Options& options, std::ostream& err);

}  // namespace kelvo::frontend
