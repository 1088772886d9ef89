#include "tools/modimage/song.h"

#include <stdexcept>

namespace kelvo::modimage {

Pattern::Pattern() = default;

Cell& Pattern::at(int channel, int row) {
  if (channel < 0 || channel >= kMaxChannels || row < 0 || row >= kRowsPerPosition)
    throw std::out_of_range("pattern cell out of range");
  auto& column = channels[static_cast<std::size_t>(channel)];
  if (!column) column.emplace(kRowsPerPosition);
  return (*column)[static_cast<std::size_t>(row)];
}

std::vector<Event> track_events(const std::vector<Cell>& column) {
  std::vector<Event> events;
  for (std::size_t r = 0; r < column.size(); ++r) {
    const Cell& cell = column[r];
    const auto row = static_cast<std::uint8_t>(r);
    // Set-instrument first: it resets the channel's volume to the
    // instrument's default, which a set-volume in the same row then overrides.
    if (cell.instrument) events.push_back({row, kSetInstrument, *cell.instrument});
    std::optional<Event> before_note;  // 86h or 93h: must sit right before the note
    std::optional<Event> after_note;   // 90h on a note row
    for (const Event& c : cell.commands) {
      if (c.code == kSetInstrument) continue;  // placed below, before the note
      if (c.code == kTonePortamento || c.code == kNoteDelay) {
        if (before_note) throw std::invalid_argument("a row holds both a tone portamento and a note delay");
        before_note = Event{row, c.code, c.value};
        continue;
      }
      // A sample offset read before the row's note would be undone by the
      // note's strike (which starts the sample from 0), so on a note row it
      // follows the note and moves the fresh note's play position.
      if (c.code == kSampleOffset && cell.note) {
        after_note = Event{row, c.code, c.value};
        continue;
      }
      events.push_back({row, c.code, c.value});
    }
    if (before_note) events.push_back(*before_note);
    if (cell.note) events.push_back({row, *cell.note, cell.volume});
    if (after_note) events.push_back(*after_note);
  }
  return events;
}

}  // namespace kelvo::modimage
