// The ProTracker converter: effects to commands, what it reports, the module
// kinds it reads, samples and loops, and hostile files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "tests/support/mod_builder.h"
#include "tools/modimage/module_image_reader.h"
#include "tools/modimage/module_image_writer.h"
#include "tools/modimage/protracker.h"

namespace kelvo::modimage {
namespace {

using testing::ModBuilder;
using ::testing::HasSubstr;

// ProTracker's period for C-2, which period_to_note maps to note 60, so a cell with this period
// should turn into note code 60 in the image.
constexpr int kC2 = 428;  // period of C-2, note 60

// The events of one channel in position 0 of the converted module.
std::vector<Event> converted_track(const ModBuilder& mod, int channel) {
  // Goes through the writer and the reader, so each test checks the stored image and not just the
  // converted Song; channel is zero-based and only position 0 is looked at.
  const auto image = write_module_image(convert_protracker(mod.bytes()).song);
  const auto view = read_module_image(image);
  return read_track(image, static_cast<std::size_t>(view.positions.at(0).track_at[static_cast<std::size_t>(channel)]));
}

// Volume 40 sets the sample's default volume apart from 64 and from 0xFF (keep volume), so the
// tables below can tell which one a note took.
ModBuilder one_sample_module() {
  ModBuilder mod;
  mod.sample(1).data = testing::square_wave(64, 16);
  mod.sample(1).volume = 40;
  mod.order() = {0};
  return mod;
}

// Sample 0 means no sample and period 0 means no note, as in a ProTracker cell; events are the
// (code, value) pairs expected on row 5, in the order the track stores them.
struct EffectCase {
  const char* label;
  int sample, period, effect, param;
  std::vector<std::pair<int, int>> events;  // (code, value) in stored order
};

class EffectToCommand : public ::testing::TestWithParam<EffectCase> {};

// Only one cell is written, at pattern 0, row 5, channel 1, so every event in that channel's track
// must lie on row 5: the converter may add nothing on other rows.
TEST_P(EffectToCommand, StoresTheCommandsInPlayingOrder) {
  const EffectCase& c = GetParam();
  ModBuilder mod = one_sample_module();
  mod.cell(0, 5, 1, c.sample, c.period, c.effect, c.param);
  std::vector<std::pair<int, int>> got;
  for (const Event& e : converted_track(mod, 1)) {
    EXPECT_EQ(e.row, 5);
    got.emplace_back(e.code, e.value);
  }
  EXPECT_EQ(got, c.events);
}

// Worked values: 1xx 05h becomes 84h with FBh, which is -5 as a signed byte, and F0h is clamped to
// 80h (-128); A0Fh gives F1h (-15); Cxx 50h (80) is limited to 64; 8xx 00h gives C1h, -63 as a
// signed byte. Sample offset comes after its note, while tone portamento and note delay come right
// before it, the same row order the writer test expects.
INSTANTIATE_TEST_SUITE_P(
    Table, EffectToCommand,
    ::testing::Values(
        EffectCase{"plain_note_sets_instrument_first_and_its_volume", 1, kC2, 0, 0, {{0x80, 0}, {60, 40}}},
        EffectCase{"sample_without_note_sets_its_volume", 1, 0, 0, 0, {{0x80, 0}, {0x83, 40}}},
        EffectCase{"note_without_sample_keeps_volume", 0, 856, 0, 0, {{48, 0xFF}}},
        EffectCase{"highest_period_note", 0, 113, 0, 0, {{83, 0xFF}}},
        EffectCase{"arpeggio", 0, kC2, 0x0, 0x37, {{0x88, 0x37}, {60, 0xFF}}},
        EffectCase{"portamento_up_is_negative", 0, 0, 0x1, 0x05, {{0x84, 0xFB}}},
        EffectCase{"portamento_up_clamped", 0, 0, 0x1, 0xF0, {{0x84, 0x80}}},
        EffectCase{"portamento_down", 0, 0, 0x2, 0x05, {{0x84, 0x05}}},
        EffectCase{"tone_portamento_right_before_note", 1, kC2, 0x3, 0x10, {{0x80, 0}, {0x86, 0x10}, {60, 40}}},
        EffectCase{"vibrato", 0, 0, 0x4, 0x44, {{0x89, 0x44}}},
        EffectCase{"portamento_volume_slide_up", 0, 0, 0x5, 0x20, {{0x8A, 0x02}}},
        EffectCase{"vibrato_volume_slide_down", 0, 0, 0x6, 0x04, {{0x8B, 0xFC}}},
        EffectCase{"tremolo", 0, 0, 0x7, 0x34, {{0x87, 0x34}}},
        EffectCase{"panning", 0, 0, 0x8, 0xC0, {{0x97, 32}}},
        EffectCase{"panning_full_left", 0, 0, 0x8, 0x00, {{0x97, 0xC1}}},
        EffectCase{"sample_offset_follows_its_note", 1, kC2, 0x9, 0x02, {{0x80, 0}, {60, 40}, {0x90, 0x02}}},
        EffectCase{"sample_offset_alone", 0, 0, 0x9, 0x02, {{0x90, 0x02}}},
        EffectCase{"volume_slide_down", 0, 0, 0xA, 0x0F, {{0x82, 0xF1}}},
        EffectCase{"volume_slide_up_wins", 0, 0, 0xA, 0x21, {{0x82, 0x02}}},
        EffectCase{"position_jump", 0, 0, 0xB, 0x03, {{0x8D, 0x03}}},
        EffectCase{"set_volume_goes_into_the_note", 1, kC2, 0xC, 0x20, {{0x80, 0}, {60, 0x20}}},
        EffectCase{"set_volume_limited_to_64", 0, kC2, 0xC, 0x50, {{60, 64}}},
        EffectCase{"set_volume_without_note", 0, 0, 0xC, 0x10, {{0x83, 0x10}}},
        EffectCase{"set_volume_overrides_the_samples_default", 1, 0, 0xC, 0x10, {{0x80, 0}, {0x83, 0x10}}},
        EffectCase{"pattern_break", 0, 0, 0xD, 0x00, {{0x8C, 0}}},
        EffectCase{"fine_portamento_up", 0, 0, 0xE, 0x13, {{0x92, 0xFD}}},
        EffectCase{"fine_portamento_down", 0, 0, 0xE, 0x23, {{0x92, 0x03}}},
        EffectCase{"retrigger", 0, kC2, 0xE, 0x93, {{0x8F, 3}, {60, 0xFF}}},
        EffectCase{"fine_volume_up", 0, 0, 0xE, 0xA2, {{0x91, 2}}},
        EffectCase{"fine_volume_down", 0, 0, 0xE, 0xB2, {{0x91, 0xFE}}},
        EffectCase{"note_cut", 0, 0, 0xE, 0xC3, {{0x94, 3}}},
        EffectCase{"note_delay_right_before_note", 1, kC2, 0xE, 0xD2, {{0x80, 0}, {0x93, 2}, {60, 40}}},
        EffectCase{"pattern_delay_kept", 0, 0, 0xE, 0xE2, {{0x98, 2}}},
        EffectCase{"speed", 0, 0, 0xF, 0x06, {{0x81, 6}}},
        EffectCase{"tempo_from_20h", 0, 0, 0xF, 0x20, {{0x95, 0x20}}},
        EffectCase{"tempo", 0, 0, 0xF, 0x7D, {{0x95, 0x7D}}}),
    [](const auto& info) { return std::string(info.param.label); });

// says is a substring the report must contain.
struct ReportCase {
  int effect, param;
  const char* says;
};

class EffectWithoutCommand : public ::testing::TestWithParam<ReportCase> {};

// The cell goes to pattern 0, row 9, channel 2; its report must give the zero-based channel in the
// field and "channel 3" in the text.
TEST_P(EffectWithoutCommand, IsReportedWithItsPosition) {
  const ReportCase& c = GetParam();
  ModBuilder mod = one_sample_module();
  // Pattern 1 comes first in the order, so the report must name position 1, the first place
  // pattern 0 plays, and not position 0.
  mod.order() = {1, 0, 1};  // pattern 0 first plays at position 1
  mod.cell(0, 9, 2, 1, kC2, c.effect, c.param);
  const auto conversion = convert_protracker(mod.bytes());
  ASSERT_EQ(conversion.notes.size(), 1u);
  const ConversionNote& n = conversion.notes[0];
  EXPECT_EQ(n.pattern, 0);
  EXPECT_EQ(n.position, 1);
  EXPECT_EQ(n.row, 9);
  EXPECT_EQ(n.channel, 2);
  EXPECT_THAT(n.to_string(), HasSubstr("pattern 0 (position 1), row 9, channel 3: "));
  EXPECT_THAT(n.to_string(), HasSubstr(c.says));
  // The note itself still plays.
  const auto image = write_module_image(conversion.song);
  const auto view = read_module_image(image);
  // Position 1 is where pattern 0 first plays, and channel 2 holds the reported cell.
  const auto events = read_track(image, static_cast<std::size_t>(view.positions[1].track_at[2]));
  ASSERT_FALSE(events.empty());
  // The note comes last in its row, so a code below 80h at the end shows the note survived the
  // dropped effect.
  EXPECT_EQ(events.back().code, 60);
}

// A report can also go with a kept effect: EE2 is stored as 98h (see pattern_delay_kept above) and
// is still reported.
INSTANTIATE_TEST_SUITE_P(Table, EffectWithoutCommand,
                         ::testing::Values(ReportCase{0xE, 0x01, "E01 (filter)"},
                                           ReportCase{0xE, 0x31, "E31 (glissando)"},
                                           ReportCase{0xE, 0x42, "E42 (vibrato waveform)"},
                                           ReportCase{0xE, 0x55, "E55 (set finetune)"},
                                           ReportCase{0xE, 0x63, "E63 (pattern loop)"},
                                           ReportCase{0xE, 0x71, "E71 (tremolo waveform)"},
                                           ReportCase{0xE, 0x84, "E84 (coarse panning)"},
                                           ReportCase{0xE, 0xF1, "EF1 (invert loop)"},
                                           ReportCase{0xF, 0x00, "F00 (stop the song)"},
                                           ReportCase{0xD, 0x16, "row 16"},
                                           ReportCase{0xE, 0xE2, "EEx: pattern delay is kept as 98h"}),
                         // The effect as a tracker shows it: "E01", "F00", "D16".
                         [](const auto& info) {
                           // Three hex digits from the effect's low nibble and the parameter's two
                           // nibbles: effect 0xE with param 0x01 gives "E01".
                           const char* hex = "0123456789ABCDEF";
                           return std::string(1, hex[info.param.effect & 0xF]) +
                                  hex[(info.param.param >> 4) & 0xF] + hex[info.param.param & 0xF];
                         });

// Param E1h or E3h with effect E is EE1 or EE3, a pattern delay of two lengths, on 3 rows x 2
// channels = 6 cells in each pattern; the report is per pattern and counts all 6.
TEST(ProTrackerConverter, ReportsAnEffectOncePerPatternWithItsCount) {
  ModBuilder mod = one_sample_module();
  mod.order() = {0, 1};
  for (int pattern : {0, 1})
    for (int row : {2, 6, 10})
      for (int ch : {0, 3}) mod.cell(pattern, row, ch, 1, kC2, 0xE, row == 2 ? 0xE1 : 0xE3);
  const auto conversion = convert_protracker(mod.bytes());
  ASSERT_EQ(conversion.notes.size(), 2u);  // one per pattern, whatever the delay's length
  EXPECT_EQ(conversion.notes[0].times, 6);
  // Row 2 on channel 0 is the first cell; the text counts channels from 1.
  EXPECT_THAT(conversion.notes[0].to_string(), HasSubstr("pattern 0 (position 0), 6 times, first at row 2, channel 1: "));
  EXPECT_THAT(conversion.notes[1].to_string(), HasSubstr("pattern 1 (position 1), 6 times"));
}

// Raw offsets follow the ProTracker layout: song length at 950, order table at 952, patterns from
// 1084, 1024 bytes per four-channel pattern.
TEST(ProTrackerConverter, ReportsPatternsOutsideTheOrder) {
  ModBuilder mod = one_sample_module();
  mod.order() = {0};
  mod.cell(0, 0, 0, 1, kC2);
  auto bytes = mod.bytes();
  // A pattern stored in the file but named only behind the song's length.
  bytes[952 + 1] = 1;
  bytes.insert(bytes.begin() + 1084 + 1024, 1024, 0);
  // Channel 3's cell is bytes 12 to 15 of row 0; the low nibble of byte 2 is the effect and byte 3
  // its parameter.
  bytes[1084 + 1024 + 4 * 3 + 2] = 0x0E;  // E01 in pattern 1, row 0, channel 3
  bytes[1084 + 1024 + 4 * 3 + 3] = 0x01;
  const auto conversion = convert_protracker(bytes);
  ASSERT_EQ(conversion.notes.size(), 1u);
  EXPECT_THAT(conversion.notes[0].to_string(), HasSubstr("pattern 1 (not in the order), row 0, channel 4"));
}

struct KindCase {
  const char* signature;
  int channels;
};

class ModuleKind : public ::testing::TestWithParam<KindCase> {};

// Cell (row ch, channel ch) with octave-2 period ch should become note 60 + ch on row ch, preceded
// by one set-instrument event, hence two events per track.
TEST_P(ModuleKind, ReadsEveryChannel) {
  const KindCase& c = GetParam();
  ModBuilder mod(c.channels, c.signature);
  mod.sample(1).data = testing::square_wave(32, 8);
  mod.order() = {0};
  for (int ch = 0; ch < c.channels; ++ch) mod.cell(0, ch, ch, 1, testing::amiga_period(2, ch));
  const auto image = write_module_image(convert_protracker(mod.bytes()).song);
  const auto view = read_module_image(image);
  EXPECT_EQ(view.channel_count, c.channels);
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    const auto at = view.positions[0].track_at[static_cast<std::size_t>(ch)];
    if (ch >= c.channels) {
      EXPECT_EQ(at, -1) << "channel " << ch;
      continue;
    }
    const auto events = read_track(image, static_cast<std::size_t>(at));
    ASSERT_EQ(events.size(), 2u) << "channel " << ch;
    EXPECT_EQ(events[1].row, ch);
    EXPECT_EQ(events[1].code, 60 + ch);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ModuleKind,
                         ::testing::Values(KindCase{"M.K.", 4}, KindCase{"M!K!", 4}, KindCase{"FLT4", 4},
                                           KindCase{"4CHN", 4}, KindCase{"5CHN", 5}, KindCase{"6CHN", 6},
                                           KindCase{"7CHN", 7}, KindCase{"8CHN", 8}),
                         [](const auto& info) {
                           // Dropping non-alphanumerics turns both "M.K." and "M!K!" into "MK", so
                           // the index keeps test names unique.
                           std::string name;
                           for (const char* c = info.param.signature; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name + "_" + std::to_string(info.index);
                         });

TEST(ProTrackerConverter, RefusesOtherSignatures) {
  // std::string(sig, 4) keeps all four bytes, including the four NULs of the last signature.
  for (const char* sig : {"FLT8", "9CHN", "2CHN", "3CHN", "OKTA", "\0\0\0\0"}) {
    ModBuilder mod(4, std::string(sig, 4));
    mod.order() = {0};
    EXPECT_THROW(convert_protracker(mod.bytes()), FormatError) << sig;
  }
}

// Signed samples become unsigned by adding 128: -128 becomes 00h, 0 becomes 80h and 127 becomes
// FFh. Loops end at start plus length, so 40 + 100 = 140.
TEST(ProTrackerConverter, SamplesBecomeUnsignedWithLoopsInBytes) {
  ModBuilder mod;
  mod.sample(1).data = {-128, -1, 0, 1, 127, 0};
  mod.sample(2).data = testing::square_wave(200, 10);
  mod.sample(2).loop_start = 40;
  mod.sample(2).loop_length = 100;
  mod.sample(3).data = testing::square_wave(100, 10);
  mod.sample(3).loop_start = 60;
  // 60 + 80 = 140 runs past 100 bytes, so loop_end is cut to 100.
  mod.sample(3).loop_length = 80;  // runs past the sample's end: cut at the end
  mod.sample(4).data = testing::square_wave(100, 10);
  mod.sample(4).loop_start = 0;
  mod.sample(4).loop_length = 2;  // one word: ProTracker's "no loop"
  mod.order() = {0};
  const Song song = convert_protracker(mod.bytes()).song;
  // All 31 ProTracker sample slots become instruments, empty ones included.
  ASSERT_EQ(song.instruments.size(), 31u);
  EXPECT_EQ(song.instruments[0].sample, (std::vector<std::uint8_t>{0x00, 0x7F, 0x80, 0x81, 0xFF, 0x80}));
  EXPECT_EQ(song.instruments[0].volume, 64);
  EXPECT_EQ(song.instruments[0].loop_end, 0u);
  EXPECT_EQ(song.instruments[1].loop_start, 40u);
  EXPECT_EQ(song.instruments[1].loop_end, 140u);
  EXPECT_EQ(song.instruments[2].loop_start, 60u);
  EXPECT_EQ(song.instruments[2].loop_end, 100u);
  EXPECT_EQ(song.instruments[3].loop_end, 0u);
  EXPECT_TRUE(song.instruments[4].sample.empty());
}

TEST(ProTrackerConverter, FinetunesBecomeTheRatesOfTheFinetuneList) {
  // Finetune nibbles 8 to 15 stand for -8 to -1, so their rates lie below finetune 0's 8368 Hz.
  const std::uint16_t expected[16] = {8368, 8427, 8486, 8547, 8609, 8671, 8735, 8799,
                                      7897, 7958, 8012, 8075, 8130, 8186, 8252, 8309};
  ModBuilder mod;
  for (int s = 1; s <= 16; ++s) {
    mod.sample(s).data = {0, 0};
    mod.sample(s).finetune = s - 1;
  }
  mod.order() = {0};
  const Song song = convert_protracker(mod.bytes()).song;
  for (int f = 0; f < 16; ++f) EXPECT_EQ(song.instruments[static_cast<std::size_t>(f)].c2_rate_hz, expected[f]) << "finetune " << f;
}

// Period 0 means no note and gives -1; halving the period raises the note by 12, as 856, 428 and
// 214 give 48, 60 and 72.
TEST(ProTrackerConverter, PeriodsBecomeNotes) {
  EXPECT_EQ(period_to_note(0), -1);
  EXPECT_EQ(period_to_note(428), 60);
  EXPECT_EQ(period_to_note(856), 48);
  EXPECT_EQ(period_to_note(214), 72);
  EXPECT_EQ(period_to_note(113), 83);
  EXPECT_EQ(period_to_note(1712), 36);
  EXPECT_EQ(period_to_note(432), 60);   // finetuned periods round to the nearest note
  EXPECT_EQ(period_to_note(4095), 21);  // the largest period a cell can hold
}

// Pattern 1's channel 0 matches pattern 0's channel 0, so both positions must point at one track;
// channel 1 differs.
TEST(ProTrackerConverter, RepeatedPatternsShareTracks) {
  ModBuilder mod = one_sample_module();
  mod.order() = {0, 1, 0, 1};
  mod.cell(0, 0, 0, 1, kC2);
  mod.cell(1, 0, 0, 1, kC2);  // same channel 0 as pattern 0
  mod.cell(1, 4, 1, 1, 214);
  const auto image = write_module_image(convert_protracker(mod.bytes()).song);
  const auto view = read_module_image(image);
  ASSERT_EQ(view.positions.size(), 4u);
  EXPECT_EQ(view.positions[0].track_at, view.positions[2].track_at);
  EXPECT_EQ(view.positions[1].track_at, view.positions[3].track_at);
  EXPECT_EQ(view.positions[0].track_at[0], view.positions[1].track_at[0]);
  EXPECT_NE(view.positions[0].track_at[1], view.positions[1].track_at[1]);
  // Channel 2 of pattern 0 and channel 3 of pattern 1 are both empty and share one empty track.
  EXPECT_EQ(view.positions[0].track_at[2], view.positions[1].track_at[3]);  // the empty track, once
}

// Hostile files: every one either fails with a FormatError or gives a module
// image whose every table, track and sample reads back within bounds.
void expect_safe(const std::vector<std::uint8_t>& bytes) {
  // Only FormatError is caught: any other exception fails the test.
  try {
    const auto image = write_module_image(convert_protracker(bytes).song);
    const auto view = read_module_image(image);
    for (const auto& p : view.positions)
      for (auto at : p.track_at)
        if (at >= 0) read_track(image, static_cast<std::size_t>(at));
  } catch (const FormatError&) {
  }
}

TEST(ProTrackerConverter, RejectsCutAndDamagedHeaders) {
  ModBuilder mod = one_sample_module();
  mod.cell(0, 0, 0, 1, kC2);
  const auto good = mod.bytes();
  // 1084 bytes is the whole header up to and including the signature; 1084 + 1023 ends one byte
  // short of the first pattern.
  for (std::size_t size : {std::size_t{0}, std::size_t{20}, std::size_t{1083}, std::size_t{1084}, std::size_t{1084 + 1023}}) {
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(size));
    EXPECT_THROW(convert_protracker(cut), FormatError) << size << " bytes";
  }
  auto bad_length = good;
  // The song length must lie between 1 and 128, so 0 and 129 are refused.
  bad_length[950] = 0;
  EXPECT_THROW(convert_protracker(bad_length), FormatError);
  bad_length[950] = 129;
  EXPECT_THROW(convert_protracker(bad_length), FormatError);
  auto bad_order = good;
  // Order slot 100 lies behind the song length of 1, yet it is still read when counting patterns,
  // so its value 200 makes the file fail.
  bad_order[952 + 100] = 200;  // behind the song's length, still read for the pattern count
  EXPECT_THROW(convert_protracker(bad_order), FormatError);
  auto far_pattern = good;
  // Order entry 127 means 128 patterns, which the file does not hold.
  far_pattern[952] = 127;  // 128 patterns that the file does not hold
  EXPECT_THROW(convert_protracker(far_pattern), FormatError);
}

TEST(ProTrackerConverter, SampleCutShortIsKeptAndReported) {
  ModBuilder mod = one_sample_module();
  mod.sample(1).data = testing::square_wave(1000, 16);
  mod.sample(1).loop_start = 200;
  mod.sample(1).loop_length = 700;
  mod.sample(2).data = testing::square_wave(1000, 16);
  auto bytes = mod.bytes();
  // The samples follow the patterns in order, so dropping 1500 bytes removes all 1000 of sample 2
  // and the last 500 of sample 1.
  bytes.resize(bytes.size() - 1000 - 500);  // sample 2 gone, sample 1 half there
  const auto conversion = convert_protracker(bytes);
  EXPECT_EQ(conversion.song.instruments[0].sample.size(), 500u);
  // The loop from 200 to 900 is cut to the 500 bytes that remain.
  EXPECT_EQ(conversion.song.instruments[0].loop_end, 500u);
  EXPECT_TRUE(conversion.song.instruments[1].sample.empty());
  ASSERT_EQ(conversion.notes.size(), 2u);
  EXPECT_THAT(conversion.notes[0].to_string(), HasSubstr("sample 1 is cut short by the end of the file (500 of 1000 bytes)"));
  expect_safe(bytes);
}

TEST(ProTrackerConverter, SurvivesRandomDamage) {
  ModBuilder mod = one_sample_module();
  mod.order() = {0, 1, 0};
  // Cells on every third row across two patterns, with varied samples, periods, effects and
  // parameters, so damage reaches many effect paths.
  for (int r = 0; r < 64; r += 3) mod.cell(r % 2, r, r % 4, 1 + r % 2, testing::amiga_period(1 + r % 3, r % 12), r % 16, r * 7);
  mod.sample(2).data = testing::square_wave(300, 12);
  mod.sample(2).loop_start = 10;
  mod.sample(2).loop_length = 200;
  const auto good = mod.bytes();
  std::mt19937 rng(1717);
  for (int round = 0; round < 400; ++round) {
    auto bytes = good;
    const int flips = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
    if (round % 3 == 0) bytes.resize(rng() % bytes.size());
    // Every fifth round writes the "M.K." signature back at 1080 so the damage gets past the
    // signature check into the tables and patterns.
    if (round % 5 == 0 && bytes.size() >= 1084) std::copy_n("M.K.", 4, bytes.begin() + 1080);  // keep it a module
    expect_safe(bytes);
  }
}

}  // namespace
}  // namespace kelvo::modimage
