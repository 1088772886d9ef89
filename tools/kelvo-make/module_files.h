// Reading songs for kelvo-make's music commands: a module image (.kmi) as it
// is, or a ProTracker module through the converter.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::make {

std::optional<std::vector<std::uint8_t>> read_host_file(const std::string& path);
bool write_host_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The module image of SONG: a .mod (by its signature) is converted, with the
// conversion's notes printed on `notes`; anything else is taken as an image.
// Prints the reason and returns nullopt when the file cannot be used.
std::optional<std::vector<std::uint8_t>> load_song(const std::string& path, std::ostream& notes);

}  // namespace kelvo::make
