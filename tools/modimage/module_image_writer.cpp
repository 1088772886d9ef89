/*
 * Builds a module image in two passes and throws SongError on anything the format cannot hold.
 * First each channel column of each pattern in the order becomes track bytes; identical tracks are
 * stored once through a map keyed by their bytes, and each distinct set of per-channel tracks
 * becomes one track-table group. Then the whole layout is computed: header, instrument table,
 * track table, position table, tracks, and paragraph-aligned samples. A zeroed buffer of the final
 * size is filled last. Pointers go through put_pointer in the form resolve_pointer decodes.
 */
#include "tools/modimage/module_image_writer.h"

#include <algorithm>
#include <map>
#include <string>

namespace kelvo::modimage {
namespace {

// A real-mode address space ends at 1 MB; a module larger than that cannot be
// addressed by a segment word.
constexpr std::size_t kMaxModuleBytes = 0x100000;

// Little-endian; bits above the low 16 of v are dropped.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  put16(out, at, v & 0xFFFF);
  put16(out, at + 2, v >> 16);
}

// Module-relative segment:offset with the offset below 16, so that every
// pointer past the first paragraph has a non-zero segment word (the relocation
// treats a zero segment as a null track pointer).
void put_pointer(std::vector<std::uint8_t>& out, std::size_t at, std::size_t address) {
  put16(out, at, static_cast<std::uint32_t>(address & 15));
  put16(out, at + 2, static_cast<std::uint32_t>(address >> 4));
}

void check_event(const Event& e) {
  // Rows run 0 to kRowsPerPosition - 1.
  if (e.row >= kRowsPerPosition) throw SongError("event row " + std::to_string(e.row) + " beyond 63");
  if (e.code > module_format::kLastCommand) throw SongError("event code " + std::to_string(e.code) + " is not a note or command");
  // For notes, codes below kFirstCommand, the value is a volume of 0 to 64, with kKeepVolume the
  // one value allowed above it.
  if (e.code < module_format::kFirstCommand && e.value > 64 && e.value != kKeepVolume)
    throw SongError("note volume " + std::to_string(e.value) + " beyond 64");
}

}  // namespace

std::vector<std::uint8_t> write_module_image(const Song& song) {
  if (song.channel_count == 0 || song.channel_count > kMaxChannels) throw SongError("channel count must be 1 to 16");
  if (song.instruments.size() > 255) throw SongError("more than 255 instruments");
  if (song.order.empty() || song.order.size() > 255) throw SongError("the order needs 1 to 255 positions");
  // Every order entry must name an existing pattern before pattern_tracks is indexed with it.
  for (std::uint8_t p : song.order)
    if (p >= song.patterns.size()) throw SongError("the order names pattern " + std::to_string(p) + ", which does not exist");

  // Tracks: each channel column of each pattern in the order, as bytes,
  // stored once however many channels and positions share them.
  std::vector<std::vector<std::uint8_t>> tracks;
  // Keyed by the track's bytes as a string: GCC 12 at -O3 warns falsely on
  // comparing vector keys (stringop-overread).
  std::map<std::string, std::size_t> track_index;
  // One slot per channel; patterns outside the order and silent columns keep -1.
  std::vector<std::array<int, kMaxChannels>> pattern_tracks(song.patterns.size());  // -1 = no track
  std::vector<bool> used(song.patterns.size());
  for (std::uint8_t p : song.order) used[p] = true;
  for (std::size_t p = 0; p < song.patterns.size(); ++p) {
    pattern_tracks[p].fill(-1);
    // Patterns not in the order produce no tracks, so their events are never checked.
    if (!used[p]) continue;
    for (int ch = 0; ch < song.channel_count; ++ch) {
      const auto& column = song.patterns[p].channels[static_cast<std::size_t>(ch)];
      // A track is kTrackHeaderBytes zero bytes, three bytes per event (row, code, value), then FF
      // FF FF; read_track stops on the first 0xFF.
      std::vector<std::uint8_t> bytes(kTrackHeaderBytes, 0);
      if (column) {
        std::vector<Event> events;
        try {
          events = track_events(*column);
        } catch (const std::invalid_argument& e) {
          throw SongError("pattern " + song.patterns[p].name + ", channel " + std::to_string(ch + 1) + ": " + e.what());
        }
        for (const Event& e : events) {
          check_event(e);
          bytes.insert(bytes.end(), {e.row, e.code, e.value});
        }
      }
      bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF});
      // A missing column's bytes are built and then dropped; its slot stays -1, which later leaves
      // a zero pointer.
      if (!column) continue;  // silent for the whole position: a null pointer
      // emplace leaves an existing key alone, so a second identical track gets the first one's
      // index and only a fresh key grows tracks; map values and tracks indices thus always match.
      auto [it, fresh] = track_index.emplace(std::string(bytes.begin(), bytes.end()), tracks.size());
      if (fresh) tracks.push_back(std::move(bytes));
      pattern_tracks[p][static_cast<std::size_t>(ch)] = static_cast<int>(it->second);
    }
  }
  // Distinct sets of tracks, one track-table group each.
  std::vector<std::array<int, kMaxChannels>> groups;
  // Linear search keeps groups in order of first use; two patterns with the same track set share
  // one group.
  for (std::uint8_t p : song.order)
    if (std::find(groups.begin(), groups.end(), pattern_tracks[p]) == groups.end()) groups.push_back(pattern_tracks[p]);

  const std::size_t instrument_table = kHeaderBytes;
  // The track table holds 4 bytes per entry and kMaxChannels entries per group, including entries
  // for unused channels.
  const std::size_t track_table = instrument_table + kInstrumentBytes * song.instruments.size();
  const std::size_t track_entries = groups.size() * kMaxChannels;
  const std::size_t position_table = track_table + 4 * track_entries;
  std::size_t end = position_table + kPositionBytes * song.order.size();
  std::vector<std::size_t> track_at;
  for (const auto& t : tracks) {
    // Tracks follow the position table in the order they were first met.
    track_at.push_back(end);
    end += t.size();
  }
  // Rounds up to a paragraph: an end of 1001 becomes 1008, so the samples start at a 16-byte
  // boundary.
  end = (end + 15) & ~std::size_t{15};
  const std::size_t samples_start = end;
  std::vector<std::size_t> sample_at;
  for (const Instrument& ins : song.instruments) {
    sample_at.push_back(end);
    end += ins.sample.size();
  }
  // The size is checked before the buffer is allocated.
  if (end > kMaxModuleBytes) throw SongError("the module would exceed 1 MB");

  // Zero-filled, so every pointer not written is a null pointer and padding stays zero.
  std::vector<std::uint8_t> out(end, 0);
  out[0x00] = 1;  // module kind: a module is present
  out[0x29] = song.channel_count;
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    // Panning is clamped to -63..63 and stored as a two's-complement byte, which the reader casts
    // back to int8.
    const int pan = std::clamp<int>(song.panning[static_cast<std::size_t>(ch)], -63, 63);
    out[0x2A + static_cast<std::size_t>(ch)] = static_cast<std::uint8_t>(pan);
  }
  out[0x3A] = static_cast<std::uint8_t>(song.instruments.size());
  put_pointer(out, 0x3B, instrument_table);
  out[0x3F] = static_cast<std::uint8_t>(song.order.size());
  put_pointer(out, 0x40, position_table);
  // The entry count must fit the 16-bit header field.
  if (track_entries > 0xFFFF) throw SongError("too many track-table entries");
  put16(out, 0x44, static_cast<std::uint32_t>(track_entries));
  put_pointer(out, 0x46, track_table);
  out[0x4A] = song.tempo_bpm;
  out[0x4B] = song.speed_ticks;

  for (std::size_t i = 0; i < song.instruments.size(); ++i) {
    const Instrument& ins = song.instruments[i];
    const std::size_t at = instrument_table + kInstrumentBytes * i;
    if (ins.volume > 64) throw SongError("instrument " + std::to_string(i) + ": default volume beyond 64");
    if (ins.loop_end != 0 && (ins.loop_end > ins.sample.size() || ins.loop_start >= ins.loop_end))
      throw SongError("instrument " + std::to_string(i) + ": loop outside the sample");
    out[at] = 0;  // kind as stored; the GUS load marks looped samples itself
    // At most 44 name bytes go to at+1..at+0x2C; byte at+0x2D stays zero from the fill, so even a
    // full name ends in a zero byte.
    std::copy_n(ins.text.begin(), std::min<std::size_t>(ins.text.size(), 44), out.begin() + static_cast<long>(at + 1));
    // An empty sample points at the start of the sample area rather than at its own slot.
    put_pointer(out, at + 0x2E, ins.sample.empty() ? samples_start : sample_at[i]);
    put32(out, at + 0x32, static_cast<std::uint32_t>(ins.sample.size()));
    put16(out, at + 0x36, ins.c2_rate_hz);
    out[at + 0x38] = ins.volume;
    // Without a loop end both loop fields are zero, whatever loop_start holds.
    put32(out, at + 0x39, ins.loop_end ? ins.loop_start : 0);
    put32(out, at + 0x3D, ins.loop_end);
    std::copy(ins.sample.begin(), ins.sample.end(), out.begin() + static_cast<long>(sample_at[i]));
  }
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      const int t = groups[g][static_cast<std::size_t>(ch)];
      // Slots at -1 leave the entry as four zero bytes.
      if (t >= 0) put_pointer(out, track_table + 4 * (g * kMaxChannels + static_cast<std::size_t>(ch)), track_at[static_cast<std::size_t>(t)]);
    }
  for (std::size_t pos = 0; pos < song.order.size(); ++pos) {
    const std::size_t at = position_table + kPositionBytes * pos;
    // Every position claims kRowsPerPosition rows.
    put16(out, at, kRowsPerPosition);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      const int t = pattern_tracks[song.order[pos]][static_cast<std::size_t>(ch)];
      // Position records point straight at tracks, through the same track_at offsets the track
      // table uses.
      if (t >= 0) put_pointer(out, at + 2 + 4 * static_cast<std::size_t>(ch), track_at[static_cast<std::size_t>(t)]);
    }
  }
  for (std::size_t t = 0; t < tracks.size(); ++t)
    std::copy(tracks[t].begin(), tracks[t].end(), out.begin() + static_cast<long>(track_at[t]));
  return out;
}

}  // namespace kelvo::modimage
