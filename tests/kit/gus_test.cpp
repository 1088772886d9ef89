// The GUS kit on a PC with a GF1 card: the probe's cases, the upload of a
// module into the card, the timer handler, and the player's own rules as
// per-tick traces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/gus_kit.h"
#include "music/module_image.h"
#include "platform/pc.h"
#include "platform/sound/gf1_card.h"
#include "tests/support/module_builder.h"

namespace kelvo::kit {
namespace {

using platform::FarPtr;
using test::TestInstrument;
using test::TestModule;

// Every module in these tests is placed at this segment, and rec32 and rec8 read its instrument
// records there after load_module has rewritten them.
constexpr std::uint16_t kModuleSegment = 0x3000;

// One emulated PC with a GUS kit bound to its machine. The two start helpers keep the reader's
// order of probe, load and start; tests that need a different order or a patched module call place
// and the kit by hand.
struct GusRig {
  std::unique_ptr<platform::PC> pc;
  std::unique_ptr<GusKit> kit;
  std::uint32_t module_bytes = 0;
  // Filled by module.build in place; gives the offsets of the instrument records and the position
  // table inside the placed module.
  TestModule::Layout layout;

  explicit GusRig(const std::string& sound = "gus", std::vector<std::string> environment = {}) {
    platform::PcOptions o;
    // parse_sound_option's result is dereferenced without a check, so each sound string a test
    // passes must parse.
    o.sound = *platform::parse_sound_option(sound);
    o.environment = std::move(environment);
    pc = std::make_unique<platform::PC>(o);
    kit = std::make_unique<GusKit>(pc->machine);
  }
  Machine& m() { return pc->machine; }
  // The probe test checks this for null before use; every other test builds the rig with the
  // default "gus" sound and uses the card directly.
  platform::Gf1Card* card() { return static_cast<platform::Gf1Card*>(pc->sound.card_of(platform::CardKind::Gus)); }
  void place(const TestModule& module) {
    const auto bytes = module.build(&layout);
    // The byte count place_module returns is kept because load_module takes it together with the
    // segment.
    module_bytes = place_module(m(), kModuleSegment, bytes, 0x40000);
    relocate_module(m(), kModuleSegment, module_bytes);
  }
  // Probe, hook, load and start, as the reader does.
  void start(const TestModule& module) {
    // An ASSERT in a helper returns only from the helper, so a failed probe still lets the calling
    // test go on with an unprobed kit.
    ASSERT_TRUE(kit->probe(0));
    kit->hook_timer();
    place(module);
    kit->load_module(kModuleSegment, module_bytes);
    kit->set_volume(64);
    kit->start_song();
  }
  // The same without the timer hook: the test calls the player's ticks.
  void start_unhooked(const TestModule& module) {
    ASSERT_TRUE(kit->probe(0));
    place(module);
    kit->load_module(kModuleSegment, module_bytes);
    // The player is started directly and the timer is never hooked, so no interrupt moves the
    // song: each tick happens only when the test calls tick().
    kit->player().start();
    kit->set_volume(64);
  }
  // Instrument records are 65 bytes each and field is a byte offset into one, e.g. instrument 2,
  // field 2Eh reads layout.instruments + 130 + 46; the 16-bit offset holds only while the records
  // lie in the segment's first 64 KB.
  std::uint32_t rec32(std::uint32_t instrument, std::uint32_t field) {
    return m().read32(FarPtr{std::uint16_t(layout.instruments + 65 * instrument + field), kModuleSegment});
  }
  std::uint8_t rec8(std::uint32_t instrument, std::uint32_t field) {
    return m().read8(FarPtr{std::uint16_t(layout.instruments + 65 * instrument + field), kModuleSegment});
  }
};

// --- the probe ---------------------------------------------------------------------

struct ProbeCase {
  const char* name;
  const char* sound;
  std::vector<std::string> environment;
  // When nonzero the kit is asked to look at this port alone; the ManualDigit4 cases show 240h
  // finding nothing on a card at 260h.
  std::uint16_t port_asked;  // 0: find the card
  bool found;
  // Checked only when found is true.
  std::uint16_t port;
};

class GusProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(GusProbe, FindsTheCardOnlyWhereItIs) {
  const ProbeCase& c = GetParam();
  GusRig r(c.sound, c.environment);
  EXPECT_EQ(r.kit->probe(c.port_asked), c.found);
  // A failed probe must leave any GF1 present stopped; with no GUS at all there is nothing to
  // inspect.
  if (!c.found) {
    if (r.card()) {
      EXPECT_FALSE(r.card()->running()) << "a card that was not found was not touched";
    }
    return;
  }
  EXPECT_EQ(r.kit->port(), c.port);
  EXPECT_TRUE(r.card()->running());
  EXPECT_FALSE(r.card()->line_out()) << "the line output waits for the song";
  // All 32 voices are checked for control bit 01h, the test's mark of a silent voice, while only
  // 14 are reported active.
  for (int v = 0; v < 32; ++v) EXPECT_TRUE(r.card()->voice(v).control & 0x01) << "voice " << v << " silent";
  EXPECT_EQ(r.card()->active_voices(), 14);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GusProbe,
    ::testing::Values(
        ProbeCase{"StandardPortsFindTheCard", "gus:250", {}, 0, true, 0x250},
        ProbeCase{"UltrasndNamesTheCardsPort", "gus:240", {"ULTRASND=240,1,1,5,5"}, 0, true, 0x240},
        ProbeCase{"UltrasndNamingAnotherPortFindsNothing", "gus:240", {"ULTRASND=220,1,1,5,5"}, 0, false, 0},
        ProbeCase{"ManualDigit4FindsTheCardAt240", "gus:240", {}, 0x240, true, 0x240},
        ProbeCase{"ManualDigit4TriesOnly240", "gus:260", {}, 0x240, false, 0},
        ProbeCase{"AGusBesideAnSb", "gus+sb16", {}, 0, true, 0x240},
        ProbeCase{"NoGusInTheMachine", "sb16", {}, 0, false, 0},
        ProbeCase{"APortOutsideTheStandardOnesNeedsUltrasnd", "gus:2f0", {}, 0, false, 0},
        ProbeCase{"UltrasndReachesAnyPort", "gus:2f0", {"ULTRASND=2F0,1,1,5,5"}, 0, true, 0x2F0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the upload ----------------------------------------------------------------------

TEST(GusLoad, RewritesEveryInstrumentFieldAndStoresTheBytesSigned) {
  TestModule module;
  TestInstrument unlooped;  // a loop end that is a multiple of 65536 counts as no loop
  for (int k = 0; k < 40; ++k) unlooped.sample.push_back(std::uint8_t(k * 5));
  unlooped.loop_start = 3;
  unlooped.loop_end = 0x10000;
  unlooped.c2_rate_hz = 8400;  // nearest finetune rate: 8427
  TestInstrument empty;
  empty.c2_rate_hz = 7000;  // below them all: 7897
  TestInstrument looped;
  for (int k = 0; k < 30; ++k) looped.sample.push_back(std::uint8_t(255 - k));
  looped.loop_start = 5;
  looped.loop_end = 25;
  looped.c2_rate_hz = 8363;  // 8368
  module.instruments = {unlooped, empty, looped};
  module.tracks = {{{0, 0x80, 0}, {0, 60, 64}}};
  std::array<int, 16> p;
  p.fill(-1);
  p[0] = 0;
  module.positions.push_back(p);
  GusRig r;
  ASSERT_TRUE(r.kit->probe(0));
  r.place(module);
  r.kit->load_module(kModuleSegment, r.module_bytes);

  // Instrument 0 at A = 0: no loop, length -> address of its last byte.
  EXPECT_EQ(r.rec8(0, 0x00), 0);
  // Field 2Eh holds A and 32h the address of the last byte: 0 + 40 - 1 = 39.
  EXPECT_EQ(r.rec32(0, 0x2E), 0u);
  EXPECT_EQ(r.rec32(0, 0x32), 39u);
  EXPECT_EQ(r.rec32(0, 0x39), 3u) << "no loop: the loop fields stay";
  EXPECT_EQ(r.rec32(0, 0x3D), 0x10000u);
  // Only the low 16 bits of field 36h are compared, and they hold the rate the kit picked.
  EXPECT_EQ(r.rec32(0, 0x36) & 0xFFFF, 8427u);
  // Instrument 1, empty: A (40), length 0 kept, A unchanged.
  EXPECT_EQ(r.rec8(1, 0x00), 0);
  // The empty instrument's A is 40, the end of instrument 0, and its length 0 stays 0.
  EXPECT_EQ(r.rec32(1, 0x2E), 40u);
  EXPECT_EQ(r.rec32(1, 0x32), 0u);
  EXPECT_EQ(r.rec32(1, 0x36) & 0xFFFF, 7897u);
  // Instrument 2 at A = 40, looped: kind 8, loop moved by A.
  EXPECT_EQ(r.rec8(2, 0x00), 8);
  EXPECT_EQ(r.rec32(2, 0x2E), 40u);
  // 40 + 30 - 1 = 69.
  EXPECT_EQ(r.rec32(2, 0x32), 69u);
  // Both loop fields move by A: 5 + 40 = 45 and 25 + 40 = 65.
  EXPECT_EQ(r.rec32(2, 0x39), 45u);
  EXPECT_EQ(r.rec32(2, 0x3D), 65u);
  EXPECT_EQ(r.rec32(2, 0x36) & 0xFFFF, 8368u);
  // The bytes, XOR 80h, back to back.
  for (std::uint32_t k = 0; k < 40; ++k) EXPECT_EQ(r.card()->dram(k), std::uint8_t((k * 5) ^ 0x80)) << k;
  for (std::uint32_t k = 0; k < 30; ++k) EXPECT_EQ(r.card()->dram(40 + k), std::uint8_t((255 - k) ^ 0x80)) << k;
}

// --- the timer -------------------------------------------------------------------------

TestModule tempo_song(std::vector<test::Event> events) {
  TestInstrument i;
  // 2000 looped bytes keep the note sounding for as long as the timer tests run.
  i.sample.assign(2000, 0xC0);
  i.loop_start = 0;
  i.loop_end = 2000;
  // Row 0: the instrument, the row's commands, then the note; the rest after.
  std::vector<test::Event> ordered{{0, 0x80, 0}};
  for (const auto& e : events)
    if (e.row == 0) ordered.push_back(e);
  ordered.push_back({0, 60, 64});
  for (const auto& e : events)
    if (e.row != 0) ordered.push_back(e);
  return TestModule::single(std::move(ordered), {i});
}

struct TimerCase {
  const char* name;
  std::uint8_t tempo;
  std::uint16_t divisor;
  // 1.0 when every timer interrupt plays a tick, 0.5 when every other one does.
  double ticks_per_interrupt;
};

class GusTimer : public ::testing::TestWithParam<TimerCase> {};

TEST_P(GusTimer, TicksTheSongFromTheTimerInterrupt) {
  const TimerCase& c = GetParam();
  GusRig r;
  TestModule song = tempo_song({});
  song.tempo = c.tempo;
  r.start(song);
  // The kit's divisor and the PIT's own must agree once the song has started.
  EXPECT_EQ(r.kit->timer_divisor(), c.divisor);
  EXPECT_EQ(r.pc->pit.divisor(), c.divisor);
  std::uint64_t ticks = 0;
  r.kit->player().on_tick = [&](const TickTrace&) { ++ticks; };
  const std::uint64_t before = r.kit->interrupts();
  // Two seconds of emulated time with the timer hooked; the song is ticked only from the
  // interrupt.
  r.m().idle_until(r.m().now() + 2 * platform::kPicosPerSecond);
  const std::uint64_t interrupts = r.kit->interrupts() - before;
  ASSERT_GT(interrupts, 20u);
  EXPECT_NEAR(double(ticks) / double(interrupts), c.ticks_per_interrupt, 0.02);
  // And the song's tick rate is tempo x 2 / 5 Hz either way.
  EXPECT_NEAR(double(ticks) / 2.0, c.tempo * 2.0 / 5.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Tempos, GusTimer,
                         ::testing::Values(TimerCase{"Tempo125", 125, 0x5D37, 1.0},
                                           TimerCase{"Tempo150", 150, 19886, 1.0},
                                           TimerCase{"Tempo40EveryOtherInterrupt", 40, 37286, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GusTimer, TheBiosClockKeepsItsPaceAcrossTempoChanges) {
  GusRig r;
  // Tempo 40, then 200, then 33, then 125 within the first rows; the song
  // loops for the whole minute.
  TestModule song = tempo_song({{0, 0x95, 40}, {4, 0x95, 200}, {9, 0x95, 33}, {20, 0x95, 125}, {40, 0x95, 255}});
  r.start(song);
  // The BIOS tick count at 0040:006C, as offset then segment.
  const FarPtr bios_ticks{0x6C, 0x40};
  const std::uint32_t before = r.m().read32(bios_ticks);
  std::vector<std::uint16_t> divisors;
  r.kit->player().on_tick = [&](const TickTrace&) {
    // One entry per run of ticks with the same divisor, so the size counts the reprogrammings plus
    // one.
    if (divisors.empty() || divisors.back() != r.kit->timer_divisor()) divisors.push_back(r.kit->timer_divisor());
  };
  r.m().idle_until(r.m().now() + 60 * platform::kPicosPerSecond);
  const std::uint32_t passed = r.m().read32(bios_ticks) - before;
  // The BIOS count must advance at its usual 18.2 Hz whatever the divisor: about 18.2065 x 60 =
  // 1092 counts in a minute.
  EXPECT_NEAR(double(passed), 1092.0, 1.0);
  EXPECT_GE(divisors.size(), 4u) << "the tempo changes reprogrammed the PIT";
}

TEST(GusTimer, ReleasePutsTheVectorBackAndTheBiosDivisor) {
  GusRig r;
  const FarPtr bios = r.m().get_vector(0x08);
  r.start(tempo_song({}));
  // Starting the song replaces the timer interrupt's vector, 08h on the PC.
  EXPECT_FALSE(r.m().get_vector(0x08) == bios);
  EXPECT_TRUE(r.card()->line_out());
  r.kit->stop_song();
  r.kit->release();
  EXPECT_TRUE(r.m().get_vector(0x08) == bios);
  // After release the PIT reads back 0xFFFF and the line output is off again.
  EXPECT_EQ(r.pc->pit.divisor(), 0xFFFFu);
  EXPECT_FALSE(r.card()->line_out());
}

// --- the player's own rules, tick by tick ------------------------------------------------

std::vector<TickTrace> trace(const TestModule& song, int ticks) {
  GusRig r;
  std::vector<TickTrace> out;
  r.start_unhooked(song);
  r.kit->player().on_tick = [&](const TickTrace& t) { out.push_back(t); };
  while (int(out.size()) < ticks) r.kit->player().tick();
  return out;
}

TestInstrument flat(std::uint8_t volume = 64, std::size_t bytes = 4000) {
  TestInstrument i;
  // A constant sample of 0xA0 bytes, with the loop fields TestInstrument starts with.
  i.sample.assign(bytes, 0xA0);
  i.volume = volume;
  return i;
}

TEST(GusRows, SetInstrumentKeepsTheVolumeAndAnEmptyOneSilences) {
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 60, 40}, {1, 0x80, 0}, {1, 62, 0xFF}, {2, 0x80, 1}, {2, 60, 50}},
                                    {flat(64), TestInstrument{}});
  // Speed 1 makes each row one tick, so t[i] is row i.
  m.speed = 1;
  const auto t = trace(m, 3);
  EXPECT_EQ(t[0].channels[0].volume, 40);
  EXPECT_EQ(t[1].channels[0].volume, 40) << "not the instrument's default 64";
  EXPECT_TRUE(t[1].channels[0].sounding);
  EXPECT_FALSE(t[2].channels[0].sounding) << "an empty instrument silences the notes after it";
}

TEST(GusRows, OnlyNotes36To95AreStruck) {
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 60, 64}, {1, 30, 64}, {2, 96, 64}, {3, 95, 64}}, {flat()});
  m.speed = 1;
  const auto t = trace(m, 4);
  EXPECT_EQ(t[0].channels[0].period16, 428u * 16);
  // Notes 30 and 96 lie outside 36 to 95 and leave the period of note 60 (428) as it was.
  EXPECT_EQ(t[1].channels[0].period16, 428u * 16);
  EXPECT_EQ(t[2].channels[0].period16, 428u * 16);
  EXPECT_EQ(t[3].channels[0].period16, 57u * 16) << "428 x 2^(-35/12), whole units";
}

TEST(GusRows, SlidesStayWithin113And856) {
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 0x84, 0x7F}, {0, 60, 64}, {1, 0x84, 0x80}, {2, 0x96, 0x7F}},
                                    {flat()});
  // Speed 8: rows start at ticks 0, 8 and 16, and the slides act on the ticks after each row's
  // first.
  m.speed = 8;
  const auto t = trace(m, 24);
  // Three ticks of 127 after the note: 428 + 381.
  EXPECT_EQ(t[3].channels[0].period16, (428u + 3 * 127) * 16);
  // 428 + 7 x 127 = 1317 would pass 856, so the period is held at 856.
  EXPECT_EQ(t[7].channels[0].period16, 856u * 16) << "slid down to the lowest pitch and held";
  EXPECT_EQ(t[15].channels[0].period16, 113u * 16) << "slid up to the highest";
  EXPECT_EQ(t[16].channels[0].period16, (113u + 127) * 16) << "96h: once, whole units";
  EXPECT_EQ(t[23].channels[0].period16, t[16].channels[0].period16);
}

TEST(GusRows, SampleOffsetStartsTheRowsNote) {
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 0x90, 2}, {0, 60, 64}}, {flat()});
  // A one-tick row, so the traced position is the offset plus at most one tick of play.
  m.speed = 1;
  const auto t = trace(m, 1);
  // Offset 2 starts the note at 2 x 256 = 512; the upper bound leaves room for the tick's playing.
  EXPECT_GE(t[0].channels[0].sample_pos, 512u);
  EXPECT_LT(t[0].channels[0].sample_pos, 600u);
}

TEST(GusRows, NoteDelayAndCutWithZeroMeanNoDelayAndNoNote) {
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 0x93, 0}, {0, 60, 64}, {1, 0x94, 0}, {1, 72, 64},
                                     {2, 0x93, 2}, {2, 48, 64}},
                                    {flat()});
  // Speed 3: rows at ticks 0, 3 and 6, so t[8] is row 2's tick 2.
  m.speed = 3;
  const auto t = trace(m, 9);
  EXPECT_TRUE(t[0].channels[0].sounding) << "93h 0: struck at once";
  EXPECT_EQ(t[3].channels[0].period16, 428u * 16) << "94h 0: the row's note is not struck";
  EXPECT_EQ(t[6].channels[0].period16, 428u * 16) << "93h 2: not yet";
  // Note 48 is an octave below 60, so its period doubles: 428 x 2 = 856.
  EXPECT_EQ(t[8].channels[0].period16, 856u * 16) << "struck at tick 2";
}

TEST(GusRows, TempoBelow32IsIgnoredAndPanMapsOnto16Positions) {
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 0x95, 20}, {0, 0x97, 0xC1}, {0, 60, 64}, {1, 0x95, 32},
                                     {1, 0x97, 0}, {2, 0x97, 63}},
                                    {flat()});
  m.speed = 1;
  GusRig r;
  r.start_unhooked(m);
  std::vector<TickTrace> t;
  std::vector<std::uint16_t> tempos;
  r.kit->player().on_tick = [&](const TickTrace& x) {
    t.push_back(x);
    tempos.push_back(r.kit->player().tempo());
  };
  // tempos[i] is read inside on_tick, after tick i's row has been taken in.
  for (int i = 0; i < 3; ++i) r.kit->player().tick();
  EXPECT_EQ(tempos[0], 125);
  EXPECT_EQ(tempos[1], 32);
  // C1h taken as a signed byte is -63, the hardest left.
  EXPECT_EQ(t[0].channels[0].panning, 0) << "-63";
  EXPECT_EQ(t[1].channels[0].panning, 7) << "0";
  EXPECT_EQ(t[2].channels[0].panning, 15) << "+63";
}

TEST(GusRows, PatternDelayRepeatsTheRow) {
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 0x98, 2}, {0, 60, 64}, {1, 72, 64}}, {flat()});
  // Delay 2 plays row 0 three times, 3 x speed 2 = 6 ticks, before row 1.
  m.speed = 2;
  const auto t = trace(m, 8);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t[std::size_t(i)].row, 0) << i;
  EXPECT_EQ(t[6].row, 1);
  // Note 72, an octave above 60, halves 428 to 214.
  EXPECT_EQ(t[6].channels[0].period16, 214u * 16);
}

TEST(GusRows, JumpsAreAlwaysMadeAndTheWrapStartsClean) {
  TestModule m;
  m.instruments = {flat()};
  // Position 0: speed 2, tempo 150 and a jump to position 1 at row 0;
  // position 1: a jump back to 0 (made without any loop flag) at row 1.
  m.tracks = {{{0, 0x80, 0}, {0, 0x81, 2}, {0, 0x95, 150}, {0, 0x8D, 1}, {0, 60, 64}}, {{1, 0x8D, 0}}};
  std::array<int, 16> p;
  p.fill(-1);
  p[0] = 0;
  m.positions.push_back(p);
  p[0] = 1;
  m.positions.push_back(p);
  const auto t = trace(m, 7);
  // Speed 2: position 0's row 0 takes ticks 0 and 1, then the jump lands on position 1 at tick 2.
  EXPECT_EQ(t[2].position, 1);
  EXPECT_EQ(t[4].position, 1);
  EXPECT_EQ(t[4].row, 1);
  // Position 1's row 1 takes ticks 4 and 5, and its jump back puts tick 6 on position 0.
  EXPECT_EQ(t[6].position, 0) << "a jump back is made";
  // A jump beyond the song wraps to 0: silence, speed 6, tempo 125.
  TestModule w = TestModule::single({{0, 0x80, 0}, {0, 0x81, 1}, {0, 0x95, 150}, {0, 0x8D, 9}, {0, 60, 64}}, {flat()});
  GusRig r;
  r.start_unhooked(w);
  r.kit->player().tick();
  EXPECT_EQ(r.kit->player().position(), 0);
  EXPECT_EQ(r.kit->player().speed(), 6);
  EXPECT_EQ(r.kit->player().tempo(), 125);
  // After the wrap the first eight voices are checked for the silent bit 01h.
  for (int v = 0; v < 8; ++v) EXPECT_TRUE(r.card()->voice(v).control & 0x01) << v;
}

TEST(GusRows, APositionEndsAfterItsRecordsRowCount) {
  TestModule m;
  m.instruments = {flat()};
  m.tracks = {{{0, 0x80, 0}, {0, 0x81, 1}, {0, 60, 64}}, {{0, 72, 64}}};
  std::array<int, 16> p;
  p.fill(-1);
  p[0] = 0;
  m.positions.push_back(p);
  p[0] = 1;
  m.positions.push_back(p);
  GusRig r;
  ASSERT_TRUE(r.kit->probe(0));
  r.kit->hook_timer();
  r.place(m);
  // The first word of the position table is overwritten with a row count of 5 between place and
  // load_module, so the kit reads the changed count.
  r.m().write16(FarPtr{std::uint16_t(r.layout.positions), kModuleSegment}, 5);  // 5 rows
  r.kit->load_module(kModuleSegment, r.module_bytes);
  r.kit->start_song();
  std::vector<TickTrace> t;
  r.kit->player().on_tick = [&](const TickTrace& x) { t.push_back(x); };
  // With speed 1, five ticks are position 0's five rows and the sixth is position 1's first row,
  // whose note 72 gives period 214.
  for (int i = 0; i < 6; ++i) r.kit->player().tick();
  EXPECT_EQ(t[4].position, 0);
  EXPECT_EQ(t[5].position, 1);
  EXPECT_EQ(t[5].channels[0].period16, 214u * 16);
}

}  // namespace
}  // namespace kelvo::kit
