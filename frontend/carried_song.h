// The song an issue carries inside its DOS program's load image. Loading
// the program under DOS put that song where the reader keeps its
// ModuleImage; the host does the loading here, from the same file the
// reader opens as its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::frontend {

// The module image carried by the host file at `path`; nothing when the
// file cannot be read, carries no song, or describes one that does not lie
// wholly inside the file or is larger than the reader's load image holds.
std::optional<std::vector<std::uint8_t>> read_carried_song(const std::string& path);

}  // namespace kelvo::frontend
