#include "music/music.h"

#include "shell/program.h"

namespace kelvo {

Music::Music(Program& program) : p_(program) {}

}  // namespace kelvo
