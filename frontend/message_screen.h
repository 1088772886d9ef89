// Words from the host in the window, where the reader itself stays silent:
// after its console phase the reader prints nothing, and a missing magazine
// ends it with a fade and no word. The host then shows why, in the BIOS's
// 8x16 font on an 80x30 screen of its own.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "content/archive_failure.h"
#include "platform/vga/frame.h"

namespace kelvo::frontend {

inline constexpr int kMessageColumns = 80;
inline constexpr int kMessageRows = 30;

// 640x480: the lines from the top row, light grey on black, the first one
// white; longer lines go on in the next row, lines past the last row are cut.
platform::Frame message_frame(std::span<const std::string> lines);

// What the reader looked for (the magazine's host path made absolute against
// `cwd`), why it could not read it, and how to name another issue.
std::vector<std::string> archive_failure_lines(const std::string& magazine, const std::filesystem::path& cwd,
                                               ArchiveFailure failure);

}  // namespace kelvo::frontend
