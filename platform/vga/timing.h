// Frame timing as the CRT controller, the sequencer's clocking mode and the
// miscellaneous output's clock select define it, and input status 1 (3DAh):
//
//   bit 0  display disabled: the beam is outside the active area
//          (horizontally past the display end, or below the last shown line)
//   bit 3  vertical retrace: the beam is between retrace start and end
//
// A line is (horizontal total + 5) characters of 8 or 9 dots, a frame is
// (vertical total + 2) lines; the dot clock is 25.175 or 28.322 MHz (halved
// by clocking mode bit 3). Mode 3: 900 x 449 dots at 28.322 MHz = 70.087 Hz;
// the 480-line modes: 800 x 525 at 25.175 MHz = 59.94 Hz.
#pragma once

#include <cstdint>

#include "platform/vga/crtc.h"
#include "platform/vga/misc_output.h"
#include "platform/vga/sequencer.h"

namespace kelvo::platform {

struct VideoTiming {
  std::uint64_t dot_clock_hz = 25'175'000;
  int char_width = 8;      // dots per character clock
  int line_dots = 800;     // dots per line, blanking and retrace included
  int display_dots = 640;  // dots shown per line
  int total_lines = 525;
  int display_lines = 480;
  int retrace_start_line = 490;  // first line of vertical retrace
  int retrace_lines = 2;

  std::uint64_t frame_dots() const { return std::uint64_t(line_dots) * std::uint64_t(total_lines); }
  double refresh_hz() const { return double(dot_clock_hz) / double(frame_dots()); }
  bool operator==(const VideoTiming&) const = default;
};

VideoTiming timing_from(const Crtc& crtc, const Sequencer& seq, const MiscOutput& misc);

}  // namespace kelvo::platform
