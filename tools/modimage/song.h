// A song as the module image holds it: instruments with their 8-bit samples,
// patterns of up to 16 channel tracks of row events, and the order of
// positions. Both the song compiler and the ProTracker converter build one of
// these, and write_module_image lays it out in bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/module_image_format.h"

namespace kelvo::modimage {

inline constexpr int kMaxChannels = 16;
inline constexpr int kRowsPerPosition = 64;
inline constexpr int kHeaderBytes = module_format::header::kBytes;
inline constexpr int kInstrumentBytes = module_format::instrument::kBytes;
inline constexpr int kPositionBytes = module_format::position::kBytes;
inline constexpr int kTrackHeaderBytes = module_format::track::kHeaderBytes;
inline constexpr int kEventBytes = module_format::track::kEventBytes;
using module_format::kKeepVolume;   // note value: keep the channel's volume
using module_format::kStrikeAgain;  // note code: the channel's current note again

// Command codes of the track events.
// The command codes of track events.
using module_format::Command;
using enum module_format::Command;

struct Instrument {
  std::string text;                  // up to 44 characters, read by no player
  std::vector<std::uint8_t> sample;  // unsigned 8-bit, 80h = silence
  std::uint16_t c2_rate_hz = 8368;   // the rate at which note 60 plays the sample
  std::uint8_t volume = 0;           // default volume, 0 to 64
  std::uint32_t loop_start = 0;      // bytes
  std::uint32_t loop_end = 0;        // bytes, exclusive; 0 = no loop
};

struct Event {
  std::uint8_t row = 0;    // 0 to 63
  std::uint8_t code = 0;   // note 0 to 127, or a command 80h to 98h
  std::uint8_t value = 0;  // volume 0 to 64 / FFh for a note; the command's value
  bool operator==(const Event&) const = default;
};

// One cell of a pattern: what one channel does on one row.
struct Cell {
  std::optional<std::uint8_t> note;    // 0 to 127 (7Fh: strike again)
  std::uint8_t volume = kKeepVolume;   // the note's volume, 0 to 64 or FFh
  std::optional<std::uint8_t> instrument;  // 0-based instrument number
  std::vector<Event> commands;         // code and value (row unused)
  bool empty() const { return !note && !instrument && commands.empty(); }
};

// A pattern of 64 rows; each channel is a column of cells. A channel whose
// column is absent (nullopt) has no track: it stays silent for the position.
struct Pattern {
  std::string name;
  std::array<std::optional<std::vector<Cell>>, kMaxChannels> channels;
  Pattern();
  Cell& at(int channel, int row);  // creates the channel's column on first use
};

struct Song {
  std::string title;
  std::uint8_t channel_count = 8;
  std::array<std::int8_t, kMaxChannels> panning{};  // -63 (left) to +63 (right)
  std::uint8_t tempo_bpm = 125;
  std::uint8_t speed_ticks = 6;
  std::vector<Instrument> instruments;  // up to 255
  std::vector<Pattern> patterns;
  std::vector<std::uint8_t> order;  // pattern index for each position, up to 255
};

// The events of one channel's column in stored order: within a row
// set-instrument first, the other commands next, then a tone portamento or
// note delay, and the note last, since players apply events in stored order
// and 86h/93h take the note event that follows them directly. A sample offset (90h) is
// the one command stored after its row's note.
std::vector<Event> track_events(const std::vector<Cell>& column);

}  // namespace kelvo::modimage
