#include "shell/shell.h"

#include "shell/program.h"

namespace kelvo {

Shell::Shell(Program& program) : p_(program) {}

void Shell::main() {
  platform::Regs r;
  r.ax = 0x4C00;
  p_.m.int86(0x21, r);
}

}  // namespace kelvo
