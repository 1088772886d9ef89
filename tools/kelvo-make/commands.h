// The subcommands of kelvo-make. Each takes the arguments after its name and
// returns the process exit status; errors are printed on stderr. Each has
// its command line (options and help) as a table beside it.
#pragma once

#include <string>
#include <vector>

#include "tools/toolkit/options.h"

namespace kelvo::make {

using Args = std::vector<std::string>;

// The magazine: build an issue from a manifest, list one, unpack one.
int cmd_build(const Args& args);
int cmd_list(const Args& args);
int cmd_unpack(const Args& args);
const toolkit::CommandSpec& build_command();
const toolkit::CommandSpec& list_command();
const toolkit::CommandSpec& unpack_command();

// Pictures: a PNG to a PCX the reader shows; a page as the reader shows it.
int cmd_picture(const Args& args);
const toolkit::CommandSpec& picture_command();
int cmd_preview(const Args& args);
const toolkit::CommandSpec& preview_command();

// The music: convert a ProTracker module, render a song to WAV, play it.
int cmd_module(const Args& args);
int cmd_render(const Args& args);
int cmd_play(const Args& args);
const toolkit::CommandSpec& module_command();
const toolkit::CommandSpec& render_command();
const toolkit::CommandSpec& play_command();

}  // namespace kelvo::make
