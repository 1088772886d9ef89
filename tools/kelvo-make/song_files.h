// Reading songs for kelvo-make's music commands: a module image (.kmi) as it
// is, or a ProTracker module through the converter.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace kelvo::make {

// The largest ProTracker module: 31 samples of 128 KB, 128 patterns of eight
// channels, and the header; with room to spare. Module images are smaller.
inline constexpr std::uint64_t kMaxProtrackerBytes = 8u << 20;

struct SongFile {
  std::vector<std::uint8_t> image;
  std::vector<std::string> notes;  // what the conversion could not keep, one line each
};

// The module image of a song file: a .mod (by its signature) is converted,
// anything else is taken as an image. Throws a ToolError naming the file when
// it cannot be used.
SongFile load_song_file(const std::string& path);

// The module image of SONG: a .mod (by its signature) is converted, with the
// conversion's notes printed on `notes`; anything else is taken as an image.
// Throws a ToolError naming the file when it cannot be used.
std::vector<std::uint8_t> load_song(const std::string& path, std::ostream& notes);

}  // namespace kelvo::make
