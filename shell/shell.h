// The program shell: start-up and exit orders, main loop and key table, command line and dialog, keyboard mailbox, frame clock and timer.
#pragma once

namespace kelvo {

class Program;

class Shell {
 public:
  explicit Shell(Program& program);

  // The entry point: start-up, main loop, exit. Ends through DOS 4Ch.
  void main();

 private:
  Program& p_;
};

}  // namespace kelvo
