// Reads a module image back into its parts, following the stored
// module-relative pointers with every read bounds-checked: the tools show
// what a song holds, time it, and the tests check the writer with it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/modimage/byte_reader.h"
#include "tools/modimage/song.h"

namespace kelvo::modimage {

struct ImageInstrument {
  std::size_t sample_at = 0;  // module offset of the first sample byte
  std::uint32_t length = 0;
  std::uint16_t c2_rate_hz = 0;
  std::uint8_t volume = 0;
  std::uint32_t loop_start = 0, loop_end = 0;
};

struct ImagePosition {
  std::uint16_t rows = 0;
  std::array<std::int64_t, kMaxChannels> track_at{};  // module offset, -1 for a null pointer
};

struct ModuleView {
  std::uint8_t kind = 0;
  std::uint8_t channel_count = 0;
  std::array<std::int8_t, kMaxChannels> panning{};
  std::uint8_t tempo_bpm = 0, speed_ticks = 0;
  std::size_t instrument_table_at = 0, position_table_at = 0, track_table_at = 0;
  std::uint16_t track_table_count = 0;
  std::vector<ImageInstrument> instruments;
  std::vector<ImagePosition> positions;
};

// Module offset of a stored segment:offset pointer at `at`.
std::size_t resolve_pointer(const ByteReader& in, std::size_t at);

// Throws FormatError when a table, track or sample lies outside the image.
ModuleView read_module_image(std::span<const std::uint8_t> image);

// The events of the track at `track_at` (behind its 3-byte header) up to the
// end marker; throws FormatError when the track runs off the image.
std::vector<Event> read_track(std::span<const std::uint8_t> image, std::size_t track_at);

// The song's course as the player takes it (64 rows a position, breaks and
// jumps after their row, a jump back taken, tempo and speed commands).
struct SongTiming {
  double seconds_to_loop = 0;   // from the start until the song repeats itself
  int loop_position = 0;        // where it goes on after that
  int positions_played = 0;     // positions before the repeat (at most 4096)
};
SongTiming time_song(std::span<const std::uint8_t> image);

}  // namespace kelvo::modimage
