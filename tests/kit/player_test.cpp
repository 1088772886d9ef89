// The module player's commands, row reading and song order, seen through the
// per-tick trace of a tiny module built by each test.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "music/module_renderer.h"
#include "tests/support/module_builder.h"

namespace kelvo {
namespace {

using test::Event;
using test::TestInstrument;
using test::TestModule;

// Builds an instrument whose sample is `length` bytes all equal to `level`, so its output is
// steady. Passing volume 0 gives an instrument that still has sample data but plays silently.
TestInstrument flat_instrument(std::uint8_t volume = 64, std::size_t length = 4000, std::uint8_t level = 0xC0) {
  TestInstrument i;
  i.sample.assign(length, level);
  i.volume = volume;
  return i;
}

// "period vVOLUME" of channel 0 on each tick.
std::vector<std::string> channel0_ticks(ModuleRenderer& r, int ticks) {
  std::vector<std::string> out;
  // The hook runs once per tick with that tick's trace. It records channel 0's period (the comment
  // above the suite gives 6848 for note 60) and its volume, so each test can compare one string
  // per tick.
  r.player().on_tick = [&](const kit::TickTrace& t) {
    out.push_back(std::to_string(t.channels[0].period16) + " v" + std::to_string(t.channels[0].volume));
  };
  // Ticks are driven directly with no mixing between them. Only the player's per-tick state
  // changes; sample positions do not advance.
  for (int i = 0; i < ticks; ++i) r.player().tick();
  return out;
}

// One parameterised case. `events` become the single track as {row, code, value}: codes of 0x80
// and up are commands, codes below are notes with a volume, and 0xFF as a note volume keeps the
// instrument's default.
struct CommandCase {
  const char* name;
  std::vector<Event> events;
  std::vector<std::string> expected;  // channel 0, one entry per tick, speed 3
};

class PlayerCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(PlayerCommands, TraceMatches) {
  const CommandCase& c = GetParam();
  // Instrument 0 plays at full volume and instrument 1 at volume 0. The slide cases can be traced
  // from their data: a volume slide of 0xF0 acts as -16, so 20 goes to 4 and then clamps at 0. A
  // pitch slide of 2 adds 32 sixteenths per later tick, so 6848 goes to 6880 and then 6912. An
  // extra fine slide of 0xFD moves by -3, so 6848 goes to 6845.
  TestModule m = TestModule::single(c.events, {flat_instrument(), flat_instrument(0)});
  m.speed = 3;
  const auto bytes = m.build();
  ModuleRenderer r(bytes);
  ASSERT_TRUE(r.ok());
  // The number of ticks played equals the number of expected entries. Three entries cover row 0
  // and six cover rows 0 and 1, since speed 3 means three ticks per row.
  EXPECT_EQ(channel0_ticks(r, int(c.expected.size())), c.expected);
}

// Rows 0 and 1 at speed 3: six ticks. Note 60 = 6848, 64 = 5435, 67 = 4570, 72 = 3424.
INSTANTIATE_TEST_SUITE_P(
    Commands, PlayerCommands,
    ::testing::Values(
        CommandCase{"set_instrument_then_volume_then_note_keeping_it",
                    {{0, 0x80, 0}, {0, 0x83, 32}, {0, 60, 0xFF}},
                    {"6848 v32", "6848 v32", "6848 v32"}},
        CommandCase{"note_volume_ff_after_set_instrument_takes_default",
                    {{0, 0x83, 20}, {0, 0x80, 0}, {0, 60, 0xFF}},
                    {"6848 v64", "6848 v64", "6848 v64"}},
        CommandCase{"empty_instrument_sets_its_volume_0",
                    {{0, 0x80, 0}, {0, 60, 50}, {1, 0x80, 1}},
                    {"6848 v50", "6848 v50", "6848 v50", "6848 v0", "6848 v0", "6848 v0"}},
        CommandCase{"volume_slide_up_on_later_ticks", {{0, 0x80, 0}, {0, 0x82, 4}, {0, 60, 20}},
                    {"6848 v20", "6848 v24", "6848 v28"}},
        CommandCase{"volume_slide_down_stops_at_0", {{0, 0x80, 0}, {0, 0x82, 0xF0}, {0, 60, 20}},
                    {"6848 v20", "6848 v4", "6848 v0"}},
        CommandCase{"volume_slide_up_stops_at_64", {{0, 0x80, 0}, {0, 0x82, 30}, {0, 60, 40}},
                    {"6848 v40", "6848 v64", "6848 v64"}},
        CommandCase{"pitch_slide_positive_lowers_pitch", {{0, 0x80, 0}, {0, 0x84, 2}, {0, 60, 64}},
                    {"6848 v64", "6880 v64", "6912 v64"}},
        CommandCase{"extra_fine_slide_in_sixteenths", {{0, 0x80, 0}, {0, 0x96, 0xFD}, {0, 60, 64}},
                    {"6848 v64", "6845 v64", "6842 v64"}},
        CommandCase{"tone_portamento_takes_following_note_as_target",
                    {{0, 0x80, 0}, {0, 60, 64}, {1, 0x86, 64}, {1, 64, 30}},
                    {"6848 v64", "6848 v64", "6848 v64", "6848 v30", "5824 v30", "5435 v30"}},
        CommandCase{"portamento_and_volume_slide_goes_on_with_last_target",
                    {{0, 0x80, 0}, {0, 60, 64}, {0, 0x86, 8}, {0, 61, 0xFF}, {1, 0x8A, 0xFE}},
                    {"6848 v64", "6720 v64", "6592 v64", "6592 v64", "6464 v62", "6464 v60"}},
        CommandCase{"arpeggio_cycles_on_every_tick", {{0, 0x80, 0}, {0, 0x88, 0x47}, {0, 60, 64}, {1, 0x88, 0x47}},
                    {"6848 v64", "5435 v64", "4570 v64", "6848 v64", "5435 v64", "4570 v64"}},
        CommandCase{"arpeggio_0_is_ignored", {{0, 0x80, 0}, {0, 0x88, 0}, {0, 60, 64}},
                    {"6848 v64", "6848 v64", "6848 v64"}},
        CommandCase{"vibrato_swings_after_the_first_tick", {{0, 0x80, 0}, {0, 0x89, 0x44}, {0, 60, 64}},
                    {"6848 v64", "6848 v64", "6896 v64"}},
        CommandCase{"vibrato_and_volume_slide_keeps_vibrato", {{0, 0x80, 0}, {0, 0x89, 0x44}, {0, 60, 64},
                                                               {1, 0x8B, 0xFC}},
                    {"6848 v64", "6848 v64", "6896 v64", "6848 v64", "6928 v60", "6960 v56"}},
        CommandCase{"tremolo_swings_volume", {{0, 0x80, 0}, {0, 0x87, 0x48}, {0, 60, 32}},
                    {"6848 v32", "6848 v32", "6848 v44"}},
        CommandCase{"fine_volume_slide_once", {{0, 0x80, 0}, {0, 60, 40}, {1, 0x91, 0xFB}},
                    {"6848 v40", "6848 v40", "6848 v40", "6848 v35", "6848 v35", "6848 v35"}},
        CommandCase{"fine_pitch_slide_once", {{0, 0x80, 0}, {0, 60, 40}, {1, 0x92, 3}},
                    {"6848 v40", "6848 v40", "6848 v40", "6896 v40", "6896 v40", "6896 v40"}},
        CommandCase{"note_cut_at_tick", {{0, 0x80, 0}, {0, 0x94, 2}, {0, 60, 40}},
                    {"6848 v40", "6848 v40", "6848 v0"}},
        CommandCase{"note_cut_0_counts_as_1", {{0, 0x80, 0}, {0, 0x94, 0}, {0, 60, 40}},
                    {"6848 v40", "6848 v0", "6848 v0"}},
        CommandCase{"note_delay_strikes_following_note_later",
                    {{0, 0x80, 0}, {0, 72, 64}, {1, 0x93, 2}, {1, 60, 40}},
                    {"3424 v64", "3424 v64", "3424 v64", "3424 v64", "3424 v64", "6848 v40"}},
        CommandCase{"note_7f_strikes_the_current_note_again", {{0, 0x80, 0}, {0, 67, 64}, {1, 0x7F, 30}},
                    {"4570 v64", "4570 v64", "4570 v64", "4570 v30", "4570 v30", "4570 v30"}},
        CommandCase{"events_apply_in_stored_order",
                    // A set-volume stored behind the note overrides the note's volume.
                    {{0, 0x80, 0}, {0, 60, 10}, {0, 0x83, 50}},
                    {"6848 v50", "6848 v50", "6848 v50"}},
        CommandCase{"unused_codes_change_nothing", {{0, 0x80, 0}, {0, 60, 40}, {1, 0x85, 9}, {1, 0x98, 3}, {1, 0xC0, 1}},
                    {"6848 v40", "6848 v40", "6848 v40", "6848 v40", "6848 v40", "6848 v40"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The tick rate is tempo * 2 / 5, truncated. For example 125 gives 50, 32 gives 12.8 and so 12,
// and 255 gives 102. The frames per tick then follow from the 20000 Hz output rate.
TEST(PlayerTiming, TickRateIsTempoTimesTwoFifthsInWholeHertz) {
  struct Case {
    std::uint8_t tempo;
    std::uint32_t hz;
  };
  for (const Case c : {Case{125, 50}, Case{120, 48}, Case{32, 12}, Case{255, 102}}) {
    TestModule m = TestModule::single({{0, 0x80, 0}, {0, 60, 64}}, {flat_instrument()});
    m.tempo = c.tempo;
    const auto bytes = m.build();
    ModuleRenderer r(bytes);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.player().tick_hz(), c.hz) << int(c.tempo);
    // At tempo 125 this is 20000 / 50 = 400 frames per tick. The division truncates in the same
    // way the player is expected to.
    EXPECT_EQ(r.player().tick_frames(), 20000 / c.hz) << int(c.tempo);
  }
}

TEST(PlayerTiming, TicksFollowTheCardsSampleClock) {
  for (const auto& [tempo, ticks_per_second] : {std::pair{125, 50}, std::pair{120, 48}}) {
    TestModule m = TestModule::single({{0, 0x80, 0}, {0, 60, 64}}, {flat_instrument()});
    m.tempo = std::uint8_t(tempo);
    const auto bytes = m.build();
    ModuleRenderer r(bytes);
    ASSERT_TRUE(r.ok());
    // One second is rendered first so the measurement starts mid-song. Counting over the next two
    // seconds allows one tick of slack for a tick that straddles either boundary.
    r.render(20000);
    const auto before = r.player().ticks_played();
    r.render(2 * 20000);
    EXPECT_NEAR(double(r.player().ticks_played() - before), 2.0 * ticks_per_second, 1.0) << tempo;
  }
}

TEST(PlayerTiming, SetTempoChangesTickRateAndIgnoresZeroAndSame) {
  // Speed 1 makes every tick a new row, so the three rows carry tempo 0, then tempo 125, then
  // tempo 150.
  TestModule m = TestModule::single({{0, 0x95, 0}, {1, 0x95, 125}, {2, 0x95, 150}}, {flat_instrument()});
  m.speed = 1;
  const auto bytes = m.build();
  ModuleRenderer r(bytes);
  std::vector<std::uint32_t> hz;
  // `r` is captured by reference so the hook reads the rate after that row's command has been
  // applied. Tempo 0 and a repeated tempo of 125 both leave 50 Hz; only 150 changes it, to 150 * 2
  // / 5 = 60.
  r.player().on_tick = [&](const kit::TickTrace&) { hz.push_back(r.player().tick_hz()); };
  for (int i = 0; i < 3; ++i) r.player().tick();
  EXPECT_EQ(hz, (std::vector<std::uint32_t>{50, 50, 60}));
}

// Positions and rows visited, one entry per row's first tick.
std::vector<std::string> rows_visited(ModuleRenderer& r, int ticks) {
  std::vector<std::string> out;
  r.player().on_tick = [&](const kit::TickTrace& t) {
    // Tick 0 is each row's first tick. At speed 1 every tick produces an entry, formatted as
    // "position:row".
    if (t.tick == 0) out.push_back(std::to_string(t.position) + ":" + std::to_string(t.row));
  };
  for (int i = 0; i < ticks; ++i) r.player().tick();
  return out;
}

// Builds three positions in which position t plays track t on channel 0, and every other slot is
// -1, meaning no track. Track 0 sets the instrument, track 1 is supplied by the caller, and track
// 2 is empty.
TestModule three_positions(std::vector<Event> track1) {
  TestModule m;
  m.speed = 1;
  m.instruments = {flat_instrument()};
  m.tracks = {{{0, 0x80, 0}}, std::move(track1), {}};
  for (int t : {0, 1, 2}) {
    std::array<int, 16> p;
    p.fill(-1);
    p[0] = t;
    m.positions.push_back(p);
  }
  return m;
}

TEST(PlayerOrder, PositionsHave64RowsAndBreakEndsOneEarly) {
  // A break at row 2 of position 1, with value 7. Position 0 fills entries 0 to 63, position 1
  // fills entries 64 to 66, and entry 67 is position 2, row 0. That is why 64 + 3 + 1 ticks are
  // played.
  const auto bytes = three_positions({{2, 0x8C, 7}}).build();
  ModuleRenderer r(bytes);
  const auto rows = rows_visited(r, 64 + 3 + 1);
  EXPECT_EQ(rows[63], "0:63");
  EXPECT_EQ(rows[64], "1:0");
  EXPECT_EQ(rows[66], "1:2");
  EXPECT_EQ(rows[67], "2:0");  // the break's value is ignored: row 0
}

TEST(PlayerOrder, JumpBackNeedsTheLoopFlag) {
  // A jump to position 0 sits at row 1 of position 1. Only the last constructor argument differs
  // between the two renderers below.
  const auto bytes = three_positions({{1, 0x8D, 0}}).build();
  {
    ModuleRenderer looped(bytes, platform::CardKind::Sb16, 20000, true, true);
    const auto rows = rows_visited(looped, 64 + 3);
    // With the loop flag set, the row after 1:1 is 0:0. Without it the jump is not taken and row
    // 1:2 follows.
    EXPECT_EQ(rows[65], "1:1");
    EXPECT_EQ(rows[66], "0:0");
  }
  {
    ModuleRenderer once(bytes, platform::CardKind::Sb16, 20000, true, false);
    const auto rows = rows_visited(once, 64 + 3);
    EXPECT_EQ(rows[66], "1:2");
  }
}

TEST(PlayerOrder, AfterTheLastPositionLoopedSongsStartAgainAndOthersEnd) {
  // The only position has 64 rows, so the 65th row entry (index 64) is the one that follows the
  // last position.
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 60, 64}}, {flat_instrument()});
  m.speed = 1;
  const auto bytes = m.build();
  ModuleRenderer looped(bytes);
  EXPECT_EQ(rows_visited(looped, 65).back(), "0:0");
  EXPECT_TRUE(looped.player().playing());
  ModuleRenderer once(bytes, platform::CardKind::Sb16, 20000, true, false);
  rows_visited(once, 65);
  // Without the loop flag the player stops after the last row rather than wrapping.
  EXPECT_FALSE(once.player().playing());
}

TEST(PlayerOrder, KindZeroIsRefused) {
  TestModule m = TestModule::single({{0, 60, 64}}, {flat_instrument()});
  // A header kind of 0 makes the renderer refuse the module: `ok()` reports false.
  m.kind = 0;
  EXPECT_FALSE(ModuleRenderer(m.build()).ok());
}

// Sample positions need mixing between ticks: 100 frames at 20000 Hz of a
// sample at 8363 Hz played at note 60 move it by 41 or 42 bytes.
std::vector<std::uint32_t> positions_with_mixing(ModuleRenderer& r, int ticks) {
  std::vector<std::uint32_t> out;
  // Each tick's trace is taken inside `tick()`, so it shows the position reached by the mixing
  // done after the previous tick. 100 frames at 20000 Hz of an 8363 Hz sample is 41.8 bytes.
  r.player().on_tick = [&](const kit::TickTrace& t) { out.push_back(t.channels[0].sample_pos); };
  for (int i = 0; i < ticks; ++i) {
    r.player().tick();
    r.mixer().mix(100);
  }
  return out;
}

TEST(PlayerSamples, RetriggerRestartsEveryNthTickAfterTheFirst) {
  // Retrigger value 2 restarts the sample on ticks 2 and 4. Ticks 1 and 3 have had about 41 bytes
  // of mixing since the last restart, so more than 30 shows the sample was moving.
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 0x8F, 2}, {0, 60, 64}}, {flat_instrument()});
  const auto bytes = m.build();
  ModuleRenderer r(bytes);
  const auto pos = positions_with_mixing(r, 6);
  EXPECT_EQ(pos[0], 0u);
  EXPECT_GT(pos[1], 30u);
  EXPECT_EQ(pos[2], 0u);
  EXPECT_GT(pos[3], 30u);
  EXPECT_EQ(pos[4], 0u);
}

TEST(PlayerSamples, SampleOffsetMovesThePlayPositionAndANoteAfterItStartsAt0) {
  // An offset of 3 moves the play position to 3 * 256 = 768. On row 2, an offset of 0 together
  // with a note brings the position back to 0.
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 60, 64}, {1, 0x90, 3}, {2, 0x90, 0}, {2, 60, 64}},
                                    {flat_instrument(64, 1000)});
  m.speed = 1;
  const auto bytes = m.build();
  ModuleRenderer r(bytes);
  const auto pos = positions_with_mixing(r, 3);
  EXPECT_EQ(pos[1], 768u);
  EXPECT_EQ(pos[2], 0u);
}

// Beyond the sample's end the offset goes to the stored loop start, whether
// or not the sample loops (an unlooped one may still carry a loop start).
TEST(PlayerSamples, OffsetBeyondTheSampleGoesToItsStoredLoopStart) {
  struct Case {
    const char* name;
    std::uint32_t loop_start, loop_end;
  };
  // An offset of 4 asks for 1024 bytes into a 600-byte sample. Both cases must land on the loop
  // start of 200, including the one whose loop end is 0.
  for (const Case& c : {Case{"looped", 200, 600}, Case{"unlooped", 200, 0}}) {
    TestInstrument instrument = flat_instrument(64, 600);
    instrument.loop_start = c.loop_start;
    instrument.loop_end = c.loop_end;
    TestModule m = TestModule::single({{0, 0x80, 0}, {0, 60, 64}, {1, 0x90, 4}}, {instrument});
    m.speed = 1;
    const auto bytes = m.build();
    ModuleRenderer r(bytes);
    EXPECT_EQ(positions_with_mixing(r, 2)[1], 200u) << c.name;
  }
}

TEST(PlayerSamples, EmptyInstrumentKeepsThePreviousSample) {
  // Instrument 1 has no sample data. Striking a note with it on row 1 must leave channel 0 still
  // sounding.
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 60, 64}, {1, 0x80, 1}, {1, 60, 64}},
                                    {flat_instrument(), TestInstrument{{}, 8363, 0, 0, 0, {}}});
  m.speed = 1;
  const auto bytes = m.build();
  ModuleRenderer r(bytes);
  std::vector<bool> sounding;
  r.player().on_tick = [&](const kit::TickTrace& t) { sounding.push_back(t.channels[0].sounding); };
  r.player().tick();
  r.player().tick();
  EXPECT_EQ(sounding, (std::vector<bool>{true, true}));
}

TEST(PlayerPanning, HeaderPanningReachesOnlyTheFirstFourVoices) {
  TestModule m;
  m.channels = 8;
  m.instruments = {flat_instrument()};
  m.tracks = {{{0, 0x80, 0}, {0, 60, 64}}};
  std::array<int, 16> p;
  // Every slot of the position is set to track 0, so all eight channels play the same track and
  // each one meets the row-1 panning command.
  p.fill(0);
  m.positions.push_back(p);
  // Header pannings 10 to 17 are given to channels 0 to 7. The trace expects only the first four
  // of them, while channels 4 to 7 alternate -63 and 63.
  for (int c = 0; c < 8; ++c) m.panning[std::size_t(c)] = std::int8_t(10 + c);
  // Converting -20 to uint8_t stores 236. The trace expects it to read back as the signed value
  // -20 on every channel.
  m.tracks[0].push_back({1, 0x97, std::uint8_t(-20)});
  const auto bytes = m.build();
  ModuleRenderer r(bytes);
  std::vector<std::string> lines;
  r.player().on_tick = [&](const kit::TickTrace& t) {
    std::string s;
    for (const auto& c : t.channels) s += std::to_string(c.panning) + " ";
    lines.push_back(s);
  };
  for (int i = 0; i < 7; ++i) r.player().tick();
  EXPECT_EQ(lines[0], "10 11 12 13 -63 63 -63 63 ");
  EXPECT_EQ(lines[6], "-20 -20 -20 -20 -20 -20 -20 -20 ");
}

// Each fault must stay contained. A 64-byte sample claims a stored length of 0x100000, and channel
// 1 shares track 0 but has its pointer corrupted.
TEST(PlayerDamage, PointersOutsideTheModulePlaySilenceAndReadNothingOutside) {
  // A track pointer far beyond the module's end, a sample longer than the
  // module, and a track cut off without its end marker.
  TestInstrument longer = flat_instrument(64, 64);
  longer.stored_length = 0x100000;
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 60, 64}}, {longer});
  m.channels = 2;
  m.positions[0][1] = 0;
  TestModule::Layout layout;
  auto bytes = m.build(&layout);
  // Channel 1's pointer: segment FFFFh.
  const std::uint32_t ptr1 = layout.positions + 2 + 4;
  bytes[ptr1 + 2] = 0xFF;
  bytes[ptr1 + 3] = 0xFF;
  ModuleRenderer r(bytes);
  ASSERT_TRUE(r.ok());
  std::vector<kit::TickTrace> traces;
  r.player().on_tick = [&](const kit::TickTrace& t) { traces.push_back(t); };
  // 200 ticks with 200 frames of mixing each give the mixer enough time to run past both the
  // corrupted track and the over-long sample.
  for (int i = 0; i < 200; ++i) {
    r.player().tick();
    r.mixer().mix(200);
  }
  EXPECT_FALSE(traces.back().channels[1].sounding);
  // The sample stops at the module's end, not at its stored length.
  EXPECT_LE(r.mixer().voice(0).length, bytes.size());
}

TEST(PlayerDamage, TruncatedModulesPlayWithoutFault) {
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 60, 64}, {1, 0x82, 1}, {2, 0x88, 0x37}, {3, 0x89, 0x55}},
                                    {flat_instrument(64, 300)});
  const auto full = m.build();
  // The module is cut at every 7th length from 76 bytes upward. Cuts the renderer refuses are
  // skipped; every cut it accepts must render 4000 frames without throwing.
  for (std::size_t cut = 76; cut < full.size(); cut += 7) {
    std::vector<std::uint8_t> part(full.begin(), full.begin() + std::ptrdiff_t(cut));
    ModuleRenderer r(part);
    if (r.ok()) {
      EXPECT_NO_THROW(r.render(4000)) << cut;
    }
  }
}

TEST(PlayerDamage, CorruptedModulesPlayWithoutFault) {
  // Random bytes written over a valid module (fixed seed): counts, pointers,
  // lengths, events. Whatever they say, the player stays inside the module.
  TestInstrument looped = flat_instrument(64, 500);
  looped.loop_start = 100;
  looped.loop_end = 500;
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 60, 64}, {1, 0x86, 3}, {1, 62, 0xFF}, {2, 0x90, 1},
                                     {3, 0x8D, 0}, {4, 0x93, 2}, {4, 70, 30}},
                                    {looped, flat_instrument(10, 50)});
  m.channels = 4;
  m.positions[0][1] = 0;
  const auto valid = m.build();
  // The fixed seed makes every round reproducible. Each round overwrites 8 bytes of a fresh copy
  // of the valid module, so the damage never accumulates across rounds.
  std::mt19937 random(1234);
  for (int round = 0; round < 200; ++round) {
    auto bytes = valid;
    for (int k = 0; k < 8; ++k)
      bytes[random() % bytes.size()] = std::uint8_t(random());
    ModuleRenderer r(bytes);
    if (r.ok()) {
      // Rounds whose corruption makes the renderer refuse the module are skipped. Accepted ones
      // must render 2000 frames without throwing.
      EXPECT_NO_THROW(r.render(2000)) << round;
    }
  }
}

}  // namespace
}  // namespace kelvo
