#include "platform/vga/timing.h"

#include <algorithm>

namespace kelvo::platform {

VideoTiming timing_from(const Crtc& crtc, const Sequencer& seq, const MiscOutput& misc) {
  VideoTiming t;
  t.dot_clock_hz = misc.dot_clock_hz() / (seq.half_dot_clock() ? 2 : 1);
  t.char_width = seq.eight_dot() ? 8 : 9;
  t.line_dots = crtc.horizontal_total_chars() * t.char_width;
  t.display_dots = std::min(crtc.horizontal_display_chars(), crtc.horizontal_total_chars()) * t.char_width;
  t.total_lines = crtc.vertical_total_lines();
  t.display_lines = std::min(crtc.vertical_display_lines(), t.total_lines);
  // A retrace start past the frame's end would never come; a real monitor
  // would lose sync. We let it fall on the last line, so a program polling
  // for retrace still gets one per frame instead of hanging the machine.
  t.retrace_start_line = std::min(crtc.vertical_retrace_start(), t.total_lines - 1);
  t.retrace_lines = std::min(crtc.vertical_retrace_lines(), t.total_lines - t.retrace_start_line);
  return t;
}

}  // namespace kelvo::platform
