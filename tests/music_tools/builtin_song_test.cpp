// The reader's built-in song as compiled from magazine/music/: a whole,
// well-formed module image that plays over two minutes before it repeats,
// jumps back to a later position, and uses the commands the reader's module
// is known to use.
#include <gtest/gtest.h>

#include <set>

#include "data/module_image.h"
#include "tools/modimage/module_image_reader.h"

namespace kelvo::modimage {
namespace {

std::span<const std::uint8_t> image() { return data::builtin_module_image(); }

TEST(BuiltinSong, IsAnEightChannelModuleAtAParagraph) {
  ASSERT_GE(image().size(), static_cast<std::size_t>(kHeaderBytes));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image().data()) % 16, 0u);
  const ModuleView v = read_module_image(image());
  EXPECT_EQ(v.kind, 1);
  EXPECT_EQ(v.channel_count, 8);
  EXPECT_GE(v.positions.size(), 16u);
  EXPECT_EQ(v.tempo_bpm, 125);
  EXPECT_EQ(v.speed_ticks, 6);
  for (const auto& ins : v.instruments) {
    if (ins.loop_end) {
      EXPECT_LT(ins.loop_start, ins.loop_end);
      EXPECT_LE(ins.loop_end, ins.length);
    }
    EXPECT_LE(ins.volume, 64);
    EXPECT_GE(ins.c2_rate_hz, 4000);
  }
}

TEST(BuiltinSong, PlaysOverTwoMinutesThenLoopsFromALaterPosition) {
  const SongTiming t = time_song(image());
  EXPECT_GE(t.seconds_to_loop, 120.0);
  EXPECT_GT(t.loop_position, 0);
  EXPECT_EQ(t.positions_played, static_cast<int>(read_module_image(image()).positions.size()));
}

TEST(BuiltinSong, EveryTrackIsWellOrdered) {
  const ModuleView v = read_module_image(image());
  std::set<int> commands;
  std::set<std::int64_t> tracks;
  for (const auto& p : v.positions) {
    EXPECT_EQ(p.rows, 64);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      const auto at = p.track_at[static_cast<std::size_t>(ch)];
      if (ch >= v.channel_count) {
        EXPECT_EQ(at, -1);
        continue;
      }
      ASSERT_GE(at, 0) << "channel " << ch << " has no track";
      tracks.insert(at);
    }
  }
  for (auto at : tracks) {
    const auto events = read_track(image(), static_cast<std::size_t>(at));
    for (std::size_t i = 0; i < events.size(); ++i) {
      const Event& e = events[i];
      SCOPED_TRACE("track at " + std::to_string(at) + ", event " + std::to_string(i));
      ASSERT_LT(e.row, 64);
      if (i > 0) {
        EXPECT_LE(events[i - 1].row, e.row);
      }
      if (e.code < 0x80) {
        EXPECT_LE(e.code, 126);
        EXPECT_TRUE(e.value <= 64 || e.value == kKeepVolume);
        // The note is the last event of its row (no sample offsets here).
        if (i + 1 < events.size()) {
          EXPECT_NE(events[i + 1].row, e.row);
        }
        continue;
      }
      ASSERT_LT(e.code, 0x99);
      commands.insert(e.code);
      if (e.code == kSetInstrument) {
        EXPECT_LT(e.value, v.instruments.size());
      }
      if (e.code == kTonePortamento || e.code == kNoteDelay) {
        // Takes the note that follows it directly, if the row has one.
        if (i + 1 < events.size() && events[i + 1].row == e.row) {
          EXPECT_LT(events[i + 1].code, 0x80);
        }
      }
    }
  }
  for (int code : {0x80, 0x81, 0x82, 0x83, 0x84, 0x86, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8F, 0x95})
    EXPECT_TRUE(commands.count(code)) << std::hex << "command " << code << "h is not used";
}

}  // namespace
}  // namespace kelvo::modimage
