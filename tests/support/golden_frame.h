// The golden frame: the reader's screen once the start-up fade-in has ended,
// from a headless run at a fixed clock time without a magazine (the frame
// fades in, then out again). Shared by the regression test and by the
// kelvo-golden tool that regenerates the committed picture.
#pragma once

#include <string>

#include "platform/vga/frame.h"

namespace kelvo::golden {

// The run: --headless --clock 12:34:56, no kelvo17.exe; the frame kept is
// the first one presented with the text palette at full strength (the
// title bar's light magenta, DAC 13, at pixel 0,0), so that a change of
// the start-up's length moves the moment, not the picture.
inline constexpr const char* kClock = "12:34:56";
inline constexpr int kLastRetrace = 600;

// Throws std::runtime_error when the run does not produce the shot.
platform::Frame take_frame();

// Where the committed pictures live, below the source tree.
inline constexpr const char* kGoldenPath = "tests/golden/frame.png";
inline constexpr const char* kDocsPath = "docs/frame.png";

}  // namespace kelvo::golden
