/*
 * Loads the module image from a host file in two reads: the fixed-size head goes to find_song for
 * the song's offset and length, then a song no larger than the module limit is read from its
 * offset, and a short read of either gives nothing.
 */
#include "frontend/carried_song.h"

#include <fstream>

#include "formats/carried_song_format.h"
#include "program/memory_map.h"

namespace kelvo::frontend {

std::optional<std::vector<std::uint8_t>> read_carried_song(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> head(carried_song::kHeaderBytes);
  if (!in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()))) return std::nullopt;
  const std::optional<carried_song::SongPlace> place = carried_song::find_song(head);
  if (!place || place->length > memory_map::kModuleMaxBytes) return std::nullopt;
  std::vector<std::uint8_t> song(place->length);
  in.seekg(std::streamoff(place->offset));
  if (!in.read(reinterpret_cast<char*>(song.data()), std::streamsize(song.size()))) return std::nullopt;
  return song;
}

}  // namespace kelvo::frontend
