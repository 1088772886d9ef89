/*
 * Reads a module image back by following its module-relative segment:offset pointers, and every
 * read goes through ByteReader, so a short or damaged image raises FormatError instead of reading
 * past the buffer. read_module_image takes the header fields at fixed offsets, then walks the
 * instrument and position tables those fields point to. read_track decodes one track into events.
 * time_song combines the two, playing the order row by row until a position comes round again with
 * the same speed and tempo.
 */
#include "tools/modimage/module_image_reader.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

namespace kelvo::modimage {

// The segment word sits two bytes after the offset word; segment 0x0012 with offset 0x0005 gives
// 0x12 * 16 + 5 = 293.
std::size_t resolve_pointer(const ByteReader& in, std::size_t at) {
  return std::size_t{in.u16le(at + 2, "a pointer")} * 16 + in.u16le(at, "a pointer");
}

ModuleView read_module_image(std::span<const std::uint8_t> image) {
  const ByteReader in(image);
  ModuleView v;
  // Checks the whole header before any field, so an image shorter than kHeaderBytes fails as "the
  // header" at byte 0.
  in.bytes(0, kHeaderBytes, "the header");
  v.kind = in.u8(0x00, "the header");
  v.channel_count = in.u8(0x29, "the header");
  if (v.channel_count > kMaxChannels) throw FormatError("channel count beyond 16");
  // All kMaxChannels panning bytes are read whatever channel_count says.
  for (int ch = 0; ch < kMaxChannels; ++ch)
    v.panning[static_cast<std::size_t>(ch)] = static_cast<std::int8_t>(in.u8(0x2A + static_cast<std::size_t>(ch), "the header"));
  const int instrument_count = in.u8(0x3A, "the header");
  v.instrument_table_at = resolve_pointer(in, 0x3B);
  const int position_count = in.u8(0x3F, "the header");
  v.position_table_at = resolve_pointer(in, 0x40);
  v.track_table_count = in.u16le(0x44, "the header");
  v.track_table_at = resolve_pointer(in, 0x46);
  v.tempo_bpm = in.u8(0x4A, "the header");
  v.speed_ticks = in.u8(0x4B, "the header");
  for (int i = 0; i < instrument_count; ++i) {
    // Instrument records lie back to back, kInstrumentBytes apart, from the resolved table start.
    const std::size_t at = v.instrument_table_at + kInstrumentBytes * static_cast<std::size_t>(i);
    in.bytes(at, kInstrumentBytes, "an instrument record");
    ImageInstrument ins;
    ins.sample_at = resolve_pointer(in, at + 0x2E);
    ins.length = in.u32le(at + 0x32, "an instrument record");
    ins.c2_rate_hz = in.u16le(at + 0x36, "an instrument record");
    ins.volume = in.u8(at + 0x38, "an instrument record");
    ins.loop_start = in.u32le(at + 0x39, "an instrument record");
    ins.loop_end = in.u32le(at + 0x3D, "an instrument record");
    // The sample bytes are only bounds-checked, not kept; a zero-length instrument skips the
    // check, so its pointer may hold anything.
    if (ins.length) in.bytes(ins.sample_at, ins.length, "a sample");
    v.instruments.push_back(ins);
  }
  for (int p = 0; p < position_count; ++p) {
    const std::size_t at = v.position_table_at + kPositionBytes * static_cast<std::size_t>(p);
    in.bytes(at, kPositionBytes, "a position record");
    ImagePosition pos;
    pos.rows = in.u16le(at, "a position record");
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      const std::size_t ptr = at + 2 + 4 * static_cast<std::size_t>(ch);
      // A track pointer is null only when both words are zero; a null is stored as -1 so it cannot
      // be taken for offset 0.
      const bool null = in.u16le(ptr + 2, "a track pointer") == 0 && in.u16le(ptr, "a track pointer") == 0;
      pos.track_at[static_cast<std::size_t>(ch)] = null ? -1 : static_cast<std::int64_t>(resolve_pointer(in, ptr));
    }
    v.positions.push_back(pos);
  }
  return v;
}

std::vector<Event> read_track(std::span<const std::uint8_t> image, std::size_t track_at) {
  const ByteReader in(image);
  in.bytes(track_at, kTrackHeaderBytes, "a track header");
  std::vector<Event> events;
  // The loop has no end condition: it stops at the end marker or when bytes() throws because the
  // track runs past the image.
  for (std::size_t at = track_at + kTrackHeaderBytes;; at += kEventBytes) {
    const auto e = in.bytes(at, kEventBytes, "a track");
    // Only the first byte of an event is tested for the marker.
    if (e[0] == 0xFF) return events;
    events.push_back({e[0], e[1], e[2]});
  }
}

SongTiming time_song(std::span<const std::uint8_t> image) {
  const ModuleView v = read_module_image(image);
  SongTiming t;
  // With no positions the timing stays all zero.
  if (v.positions.empty()) return t;
  // A zero speed or tempo in the header falls back to 6 ticks and 125 BPM.
  int speed = v.speed_ticks ? v.speed_ticks : 6;
  int tempo = v.tempo_bpm ? v.tempo_bpm : 125;
  // The song repeats once a position starts again with the same speed and
  // tempo as before.
  std::set<std::tuple<int, int, int>> seen;
  double seconds = 0;
  int position = 0;
  // A damaged image could wander through every speed and tempo; no real song
  // plays this many positions before it repeats.
  constexpr int kMaxPositions = 4096;
  // insert() reports false for a (position, speed, tempo) triple already seen, which ends the
  // loop; the 4096 cap ends it too.
  while (seen.insert({position, speed, tempo}).second && t.positions_played < kMaxPositions) {
    std::vector<std::vector<Event>> tracks;
    for (int ch = 0; ch < v.channel_count; ++ch) {
      const auto at = v.positions[static_cast<std::size_t>(position)].track_at[static_cast<std::size_t>(ch)];
      // A null pointer plays as a track without events; tracks are read again on each visit.
      tracks.push_back(at < 0 ? std::vector<Event>{} : read_track(image, static_cast<std::size_t>(at)));
    }
    int next = position + 1;
    for (int row = 0; row < kRowsPerPosition; ++row) {
      bool leave = false;
      // Every event on a row is applied before the row is timed, so a speed or tempo change counts
      // for its own row; when several channels set one on the same row, the last channel wins.
      for (const auto& track : tracks)
        for (const Event& e : track) {
          if (e.row != row) continue;
          if (e.code == kSetSpeed && e.value) speed = e.value;
          if (e.code == kSetTempo && e.value) tempo = e.value;
          if (e.code == kPatternBreak) leave = true;
          if (e.code == kPositionJump) {
            leave = true;
            next = e.value;
          }
        }
      // Tick rate is tempo * 2 / 5 in whole hertz: 125 BPM gives 50 Hz, so speed 6 is 0.12 s a row
      // and 7.68 s for 64 rows. Tempo 1 or 2 gives 0, hence the max.
      seconds += static_cast<double>(speed) / std::max(1, tempo * 2 / 5);  // whole-hertz tick rate
      // A break or jump still plays its own row before the position is left.
      if (leave) break;
    }
    ++t.positions_played;
    // A jump past the last position, like running off the end, goes on at position 0.
    position = next >= static_cast<int>(v.positions.size()) ? 0 : next;
    // Both fields are written after each position, so when the loop ends they hold the position
    // about to repeat and the time taken to reach it.
    t.loop_position = position;
    t.seconds_to_loop = seconds;
  }
  return t;
}

}  // namespace kelvo::modimage
