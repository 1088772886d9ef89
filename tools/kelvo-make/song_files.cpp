/*
 * Loads a song as module image bytes. A file with a ProTracker signature is converted, and the
 * conversion's notes are kept as text lines. Any other file is returned unchanged after a small
 * check. load_song prints those notes to a stream and returns only the image.
 */
#include "tools/kelvo-make/song_files.h"

#include <ostream>

#include "tools/modimage/module_image_writer.h"
#include "tools/modimage/protracker.h"
#include "tools/toolkit/files.h"

namespace kelvo::make {
namespace {

bool looks_like_protracker(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 1084) return false;
  // The four signature bytes at offset 1080: M.K., M!K!, FLT4, or 4CHN to 8CHN.
  const std::string sig(bytes.begin() + 1080, bytes.begin() + 1084);
  return sig == "M.K." || sig == "M!K!" || sig == "FLT4" || (sig[0] >= '4' && sig[0] <= '8' && sig.substr(1) == "CHN");
}

}  // namespace

SongFile load_song_file(const std::string& path) {
  toolkit::Bytes bytes = toolkit::read_file(path, kMaxProtrackerBytes);
  if (!looks_like_protracker(bytes)) {
    // A non-module shorter than 76 bytes, or one whose first byte is zero, is rejected instead of
    // being passed on as an image.
    if (bytes.size() < 76 || bytes[0] == 0)
      throw toolkit::ToolError(toolkit::SourcePos{path}, "neither a module image nor a ProTracker module");
    return {std::move(bytes), {}};
  }
  return toolkit::about_file(path, [&] {
    const auto conversion = modimage::convert_protracker(bytes);
    SongFile song{modimage::write_module_image(conversion.song), {}};
    for (const auto& n : conversion.notes) song.notes.push_back(n.to_string());
    return song;
  });
}

std::vector<std::uint8_t> load_song(const std::string& path, std::ostream& notes) {
  SongFile song = load_song_file(path);
  // Each note gets its own line, prefixed by the path.
  for (const std::string& n : song.notes) notes << path << ": " << n << "\n";
  return std::move(song.image);
}

}  // namespace kelvo::make
