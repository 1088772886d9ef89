/*
 * Builds each subsystem from the whole Program, then runs the shell, returning its 4Ch code, or 0
 * if main returns.
 */
#include "shell/program.h"

namespace kelvo {

Program::Program(platform::PC& pc_, ProgramOptions options_)
    : pc(pc_), m(pc_.machine), options(std::move(options_)), shell(*this), display(*this), content(*this), music(*this) {}

int Program::run() {
  try {
    shell.main();
  } catch (const platform::ProgramExit& e) {
    return e.code;
  }
  return 0;
}

}  // namespace kelvo
