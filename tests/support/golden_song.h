// The golden song trace: the built-in song as the reader's player plays it,
// one line per song tick (kit::TickTrace::text()) from the first tick
// to the loop. Shared by the regression test and by the kelvo-golden tool
// that regenerates the committed trace.
#pragma once

#include <string>
#include <vector>

#include "kit/player.h"

namespace kelvo::golden {

// The run: ModuleRenderer's defaults (Sound Blaster 16, 20000 Hz, 16-bit
// mixing, looping as in the reader). The ticks kept go from the song's
// first up to the first one after the player jumps back to an earlier
// position, so the trace ends on the tick that shows where the loop lands.
// Throws std::runtime_error when the song cannot be played or never loops.
std::vector<kit::TickTrace> trace_song();

// One text() line per tick, each ending in a newline: the file's content.
std::string song_trace_text(const std::vector<kit::TickTrace>& ticks);

// Where the committed trace lives, below the source tree.
inline constexpr const char* kSongTracePath = "tests/golden/song.trace";

}  // namespace kelvo::golden
