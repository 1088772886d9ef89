// The headless front end: virtual machine time, no window, no host audio.
// The key script drives the keyboard, one token per retrace, and its dumps
// are the run's only output, so a script gives the same dumps on every run
// and every host.
#pragma once

#include <array>
#include <ostream>

#include "frontend/options.h"
#include "frontend/script_output.h"

namespace kelvo::frontend {

// The CMOS clock's time at boot in a headless run without --clock.
inline constexpr std::array<int, 3> kHeadlessClock{12, 0, 0};

// Builds a fresh PC and program from `options`, runs the program to its end
// and returns the host's exit status; messages go to `err`. Dumps go to
// `output`, or to host files when it is null. A run still going after the
// frame limit is stopped with "kelvo: no exit after N frames".
int run_headless(const Options& options, std::ostream& err, ScriptOutput* output = nullptr);

}  // namespace kelvo::frontend
