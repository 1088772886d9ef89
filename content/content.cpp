#include "content/content.h"

#include "shell/program.h"

namespace kelvo {

Content::Content(Program& program) : p_(program) {}

}  // namespace kelvo
