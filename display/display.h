// The display subsystem: the 80x30 text mode and its fonts, palettes and fades, the picture viewer, the clock.
#pragma once

namespace kelvo {

class Program;

class Display {
 public:
  explicit Display(Program& program);

 private:
  Program& p_;
};

}  // namespace kelvo
