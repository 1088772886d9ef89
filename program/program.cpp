/*
 * Builds the four subsystems and runs the shell. Members initialize in declaration order, so each
 * constructor receives only references to the others.
 */
#include "program/program.h"

namespace kelvo {

Program::Program(platform::PC& pc_, ProgramOptions options_)
    : pc(pc_),
      m(pc_.machine),
      options(std::move(options_)),
      shell(m, display, content, music),
      content(m, shell, options.archive_key),
      display(m, shell, shell, content),
      music(m, shell.sound_config, options.module_image) {}

int Program::run() {
  try {
    shell.main();
  } catch (const platform::ProgramExit& e) {
    // The code that DOS function 4Ch ended the program with.
    return e.code;
  }
  return 0;
}

}  // namespace kelvo
