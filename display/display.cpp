#include "display/display.h"

#include "shell/program.h"

namespace kelvo {

Display::Display(Program& program) : p_(program) {}

}  // namespace kelvo
