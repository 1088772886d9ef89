// The module image as the writer lays it out: header fields, pointers, the
// shared tracks and the order of events within a row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "tools/modimage/module_image_reader.h"
#include "tools/modimage/module_image_writer.h"

namespace kelvo::modimage {
namespace {

Cell note_cell(int note, int volume, std::optional<int> instrument = std::nullopt, std::vector<Event> commands = {}) {
  Cell c;
  c.note = static_cast<std::uint8_t>(note);
  c.volume = static_cast<std::uint8_t>(volume);
  if (instrument) c.instrument = static_cast<std::uint8_t>(*instrument);
  c.commands = std::move(commands);
  return c;
}

// Two instruments, three patterns in the order a b a c; b shares channel 0
// with a, and c leaves channel 2 without a track.
Song small_song() {
  Song s;
  s.channel_count = 4;
  s.panning = {-63, 63, -20, 20};
  s.tempo_bpm = 120;
  s.speed_ticks = 5;
  Instrument one;
  one.text = "one";
  one.sample = std::vector<std::uint8_t>(100, 0x90);
  one.loop_start = 20;
  one.loop_end = 100;
  Instrument two;
  two.sample = std::vector<std::uint8_t>(33, 0x70);
  two.c2_rate_hz = 8486;
  two.volume = 48;
  s.instruments = {one, two, Instrument{}};
  Pattern a, b, c;
  for (int ch = 0; ch < 4; ++ch) a.at(ch, 0), b.at(ch, 0);
  a.at(0, 0) = note_cell(60, 64, 0);
  a.at(1, 16) = note_cell(67, 32, 1);
  b.at(0, 0) = a.at(0, 0);
  b.at(1, 8) = note_cell(62, 40);
  c.at(0, 0) = note_cell(48, 10, 1);
  c.at(1, 0);
  c.at(3, 63).commands = {{0, kPositionJump, 1}};
  s.patterns = {a, b, c};
  s.order = {0, 1, 0, 2};
  return s;
}

TEST(ModuleImageWriter, HeaderHoldsTheSongsSettingsAndTablePointers) {
  const auto image = write_module_image(small_song());
  const ByteReader in(image);
  EXPECT_EQ(image[0x00], 1);
  EXPECT_EQ(image[0x29], 4);
  EXPECT_EQ(static_cast<std::int8_t>(image[0x2A]), -63);
  EXPECT_EQ(static_cast<std::int8_t>(image[0x2D]), 20);
  EXPECT_EQ(image[0x2E], 0);
  EXPECT_EQ(image[0x3A], 3);
  EXPECT_EQ(image[0x3F], 4);
  EXPECT_EQ(image[0x4A], 120);
  EXPECT_EQ(image[0x4B], 5);
  // The tables follow the header back to back: instruments, track table
  // (three distinct sets of tracks, 16 entries each), positions.
  EXPECT_EQ(resolve_pointer(in, 0x3B), 76u);
  EXPECT_EQ(resolve_pointer(in, 0x46), 76u + 3 * 65);
  EXPECT_EQ(in.u16le(0x44, ""), 3 * 16);
  EXPECT_EQ(resolve_pointer(in, 0x40), 76u + 3 * 65 + 3 * 16 * 4);
  for (std::size_t ptr : {0x3Bu, 0x40u, 0x46u}) EXPECT_LT(in.u16le(ptr, ""), 16) << "offset word at " << ptr;
}

TEST(ModuleImageWriter, InstrumentRecordsPointAtTheirSamples) {
  const Song song = small_song();
  const auto image = write_module_image(song);
  const auto view = read_module_image(image);
  ASSERT_EQ(view.instruments.size(), 3u);
  EXPECT_EQ(view.instruments[0].sample_at % 16, 0u);  // the sample data starts on a paragraph
  for (int i = 0; i < 2; ++i) {
    const auto& got = view.instruments[static_cast<std::size_t>(i)];
    const auto& want = song.instruments[static_cast<std::size_t>(i)];
    ASSERT_EQ(got.length, want.sample.size());
    EXPECT_TRUE(std::equal(want.sample.begin(), want.sample.end(), image.begin() + static_cast<long>(got.sample_at)));
    EXPECT_EQ(got.c2_rate_hz, want.c2_rate_hz);
    EXPECT_EQ(got.volume, want.volume);
    EXPECT_EQ(got.loop_start, want.loop_start);
    EXPECT_EQ(got.loop_end, want.loop_end);
  }
  EXPECT_EQ(view.instruments[1].sample_at, view.instruments[0].sample_at + 100);
  EXPECT_EQ(view.instruments[2].length, 0u);
  EXPECT_EQ(image.size(), view.instruments[1].sample_at + 33);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[76 + 1])), "one");
}

TEST(ModuleImageWriter, PositionsShareTracksAndTheTrackTableListsEachSetOnce) {
  const auto image = write_module_image(small_song());
  const ByteReader in(image);
  const auto view = read_module_image(image);
  ASSERT_EQ(view.positions.size(), 4u);
  for (const auto& p : view.positions) EXPECT_EQ(p.rows, 64);
  EXPECT_EQ(view.positions[0].track_at, view.positions[2].track_at);
  EXPECT_EQ(view.positions[0].track_at[0], view.positions[1].track_at[0]);  // same column, one track
  EXPECT_NE(view.positions[0].track_at[1], view.positions[1].track_at[1]);
  EXPECT_EQ(view.positions[0].track_at[2], view.positions[0].track_at[3]);  // both empty
  EXPECT_EQ(view.positions[3].track_at[2], -1);  // no column: no track
  for (int ch = 4; ch < 16; ++ch) EXPECT_EQ(view.positions[0].track_at[static_cast<std::size_t>(ch)], -1);
  // Track pointers have non-zero segment words: a zero segment means "no track".
  for (int ch = 0; ch < 4; ++ch) EXPECT_NE(in.u16le(view.position_table_at + 2 + 4 * static_cast<std::size_t>(ch) + 2, ""), 0);
  // Group g of the track table holds the tracks of the g-th distinct set.
  const int first_use[3] = {0, 1, 3};
  for (int g = 0; g < 3; ++g)
    for (int ch = 0; ch < 16; ++ch) {
      const std::size_t at = view.track_table_at + 4 * (16 * static_cast<std::size_t>(g) + static_cast<std::size_t>(ch));
      const auto want = view.positions[static_cast<std::size_t>(first_use[g])].track_at[static_cast<std::size_t>(ch)];
      if (want < 0) EXPECT_EQ(in.u32le(at, ""), 0u);
      else EXPECT_EQ(resolve_pointer(in, at), static_cast<std::size_t>(want));
    }
  // Six distinct tracks: a0 (= b0), a1, the empty one (a2, a3, b2, b3, c1), b1, c0, c3.
  std::set<std::int64_t> distinct;
  for (const auto& p : view.positions)
    for (auto at : p.track_at)
      if (at >= 0) distinct.insert(at);
  EXPECT_EQ(distinct.size(), 6u);
}

TEST(ModuleImageWriter, TracksHaveAHeaderEventsAndAnEndMarker) {
  const auto image = write_module_image(small_song());
  const auto view = read_module_image(image);
  const auto at = static_cast<std::size_t>(view.positions[0].track_at[1]);
  EXPECT_EQ(image[at], 0);
  EXPECT_EQ(image[at + 1], 0);
  EXPECT_EQ(image[at + 2], 0);
  const std::vector<std::uint8_t> body(image.begin() + static_cast<long>(at) + 3, image.begin() + static_cast<long>(at) + 12);
  EXPECT_EQ(body, (std::vector<std::uint8_t>{16, 0x80, 1, 16, 67, 32, 0xFF, 0xFF, 0xFF}));
}

TEST(ModuleImageWriter, RowOrderPutsTheInstrumentFirstAndTheNoteLast) {
  std::vector<Cell> column(64);
  column[3] = note_cell(60, 0xFF, 2, {{0, kTonePortamento, 8}, {0, kVibrato, 0x44}, {0, kSetVolume, 10}});
  column[4] = note_cell(61, 50, std::nullopt, {{0, kNoteDelay, 3}, {0, kArpeggio, 0x37}});
  column[5] = note_cell(62, 50, 1, {{0, kSampleOffset, 2}, {0, kVolumeSlide, 2}});
  column[6].commands = {{0, kSampleOffset, 4}, {0, kTonePortamento, 1}};
  const auto events = track_events(column);
  const std::vector<Event> want = {
      {3, kSetInstrument, 2}, {3, kVibrato, 0x44}, {3, kSetVolume, 10}, {3, kTonePortamento, 8}, {3, 60, 0xFF},
      {4, kArpeggio, 0x37}, {4, kNoteDelay, 3}, {4, 61, 50},
      {5, kSetInstrument, 1}, {5, kVolumeSlide, 2}, {5, 62, 50}, {5, kSampleOffset, 2},
      {6, kSampleOffset, 4}, {6, kTonePortamento, 1}};
  EXPECT_EQ(events, want);
}

TEST(ModuleImageWriter, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* label;
    void (*damage)(Song&);
  };
  const Case cases[] = {
      {"empty order", [](Song& s) { s.order.clear(); }},
      {"order names a missing pattern", [](Song& s) { s.order.push_back(7); }},
      {"loop beyond the sample", [](Song& s) { s.instruments[0].loop_end = 101; }},
      {"loop start at its end", [](Song& s) { s.instruments[0].loop_start = 100; }},
      {"default volume 65", [](Song& s) { s.instruments[1].volume = 65; }},
      {"note volume 65", [](Song& s) { s.patterns[0].at(0, 5) = note_cell(60, 65); }},
      {"code 99h", [](Song& s) { s.patterns[0].at(0, 5).commands = {{0, 0x99, 0}}; }},
      {"portamento and delay in one row",
       [](Song& s) { s.patterns[0].at(0, 5).commands = {{0, kTonePortamento, 1}, {0, kNoteDelay, 1}}; }},
      {"no channels", [](Song& s) { s.channel_count = 0; }},
      {"17 channels", [](Song& s) { s.channel_count = 17; }},
      {"256 positions", [](Song& s) { s.order.assign(256, 0); }},
      {"beyond 1 MB", [](Song& s) { s.instruments[0].sample.resize(0x100000); }},
  };
  for (const Case& c : cases) {
    Song s = small_song();
    c.damage(s);
    EXPECT_ANY_THROW(write_module_image(s)) << c.label;
  }
}

TEST(ModuleImageWriter, TimesTheSongThroughBreaksJumpsAndTempo) {
  // a b a c at speed 5, 120 bpm (48 Hz ticks); c jumps back to position 1
  // after its last row, so three positions later the song repeats from b.
  const auto image = write_module_image(small_song());
  const SongTiming t = time_song(image);
  EXPECT_EQ(t.positions_played, 4);
  EXPECT_EQ(t.loop_position, 1);
  EXPECT_NEAR(t.seconds_to_loop, 4 * 64 * 5 / 48.0, 1e-9);

  Song s = small_song();
  s.patterns[1].at(2, 10).commands = {{0, kPatternBreak, 0}};
  s.patterns[1].at(3, 0).commands = {{0, kSetSpeed, 3}, {0, kSetTempo, 125}};  // 50 Hz ticks
  const SongTiming broken = time_song(write_module_image(s));
  // a: 64 rows x 5/48 s; b: 11 rows x 3/50 s; a: 64 x 3/50; c: 64 x 3/50;
  // b again, as before; from then on a and c repeat at the same speed.
  EXPECT_NEAR(broken.seconds_to_loop, 64 * 5 / 48.0 + 11 * 3 / 50.0 + 128 * 3 / 50.0 + 11 * 3 / 50.0, 1e-9);
  EXPECT_EQ(broken.loop_position, 2);
  EXPECT_EQ(broken.positions_played, 5);
}

TEST(ModuleImageReader, DamagedImagesFailCleanly) {
  // The tools read images from anywhere: a damaged one gives a FormatError or
  // a finite answer, and never a read outside the image.
  const auto good = write_module_image(small_song());
  std::mt19937 rng(4711);
  int readable = 0;
  for (int round = 0; round < 300; ++round) {
    auto bytes = good;
    for (int i = 0, n = 1 + static_cast<int>(rng() % 12); i < n; ++i) {
      // Mostly the header and tables, where damage matters most.
      const std::size_t at = rng() % 2 ? rng() % 800 : rng() % bytes.size();
      bytes[at] = static_cast<std::uint8_t>(rng());
    }
    if (round % 4 == 0) bytes.resize(rng() % bytes.size());
    try {
      const auto view = read_module_image(bytes);
      for (const auto& p : view.positions)
        for (auto at : p.track_at)
          if (at >= 0) read_track(bytes, static_cast<std::size_t>(at));
      const SongTiming t = time_song(bytes);
      EXPECT_TRUE(std::isfinite(t.seconds_to_loop));
      EXPECT_LE(t.positions_played, 4096);
      ++readable;
    } catch (const FormatError&) {
    }
  }
  EXPECT_GT(readable, 0);  // some damage leaves the song playable
}

}  // namespace
}  // namespace kelvo::modimage
