// The emulated cards as the kit's detections and drivers see them, the
// --sound option, and what the card plays.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "music/module_renderer.h"
#include "kit/detection.h"
#include "kit/dsmi_kit.h"
#include "platform/sound/sound_hardware.h"
#include "platform/sound/wav_writer.h"
#include "tests/support/module_builder.h"

namespace kelvo::platform {
namespace {

using kit::DsmiCardRecord;
using kit::DsmiKit;
using kit::probe_gus;

// Scratch address 2421:0000 where each probe reads and writes its DsmiCardRecord.
constexpr FarPtr kRecord{0, 0x2421};

// One --sound option with the result expected from each of the four probes and the record fields
// expected afterwards.
struct DetectionCase {
  const char* option;
  // Results of probe_sb, probe_sbpro, probe_sb16, probe_pas: true = found.
  bool sb, sbpro, sb16, pas;
  // The record the richest passing probe leaves.
  std::uint8_t id;
  std::uint16_t version, port;
  std::uint8_t irq, dma;
  std::uint16_t max_rate_hz;
  // sample_bytes is 2 only for the SB16 and PAS16 rows.
  std::uint8_t stereo, sample_bytes;
};

class Detection : public ::testing::TestWithParam<DetectionCase> {};

// Each probe runs against the single card built from the option, in a fresh Machine.
TEST_P(Detection, AnswersFromTheCardInTheMachine) {
  const DetectionCase& c = GetParam();
  Machine m;
  SoundHardware hw(m, *parse_sound_option(c.option));
  // The record starts with other values, as after the dialog: they must not survive.
  DsmiCardRecord junk;
  junk.card_id = 3;
  junk.port = 0x2F0;
  junk.irq = 9;
  junk.dma = 9;
  DsmiKit kit(m);
  // The junk record is written again before every probe, so a probe that passes must have written
  // each checked field itself. A probe passes when it returns 0.
  const auto run = [&](int (DsmiKit::*probe)(FarPtr)) {
    junk.write(m, kRecord);
    return (kit.*probe)(kRecord) == 0;
  };
  EXPECT_EQ(run(&DsmiKit::probe_pas), c.pas);
  EXPECT_EQ(run(&DsmiKit::probe_sb), c.sb);
  EXPECT_EQ(run(&DsmiKit::probe_sbpro), c.sbpro);
  EXPECT_EQ(run(&DsmiKit::probe_sb16), c.sb16);
  // Only the "none" row has id 0: no probe passes there, so there is no record to check.
  if (c.id == 0) return;
  // The PAS probe is preferred, then SB16, SB Pro and SB. For "sb16" the first three pass, so
  // probe_sb16 runs once more and its record must show id 6, version 0405h and a 44100 Hz limit.
  auto richest = c.pas ? &DsmiKit::probe_pas : c.sb16 ? &DsmiKit::probe_sb16 : c.sbpro ? &DsmiKit::probe_sbpro : &DsmiKit::probe_sb;
  ASSERT_TRUE(run(richest));
  const DsmiCardRecord r = DsmiCardRecord::read(m, kRecord);
  EXPECT_EQ(r.card_id, c.id);
  EXPECT_EQ(r.version, c.version);
  EXPECT_EQ(r.port, c.port);
  EXPECT_EQ(r.irq, c.irq);
  EXPECT_EQ(r.dma, c.dma);
  EXPECT_EQ(r.max_rate_hz, c.max_rate_hz);
  EXPECT_EQ(r.stereo, c.stereo);
  EXPECT_EQ(r.sample_bytes, c.sample_bytes);
  EXPECT_FALSE(r.name_text().empty());
  // The tests leave the interrupt controller and the vectors as they were.
  EXPECT_EQ(m.in8(0x21), 0);
  // Vectors 0Ah, 0Bh, 0Dh and 0Fh belong to IRQ 2, 3, 5 and 7, and must still be null after the
  // probes.
  for (int line : {2, 3, 5, 7}) EXPECT_TRUE(m.get_vector(std::uint8_t(8 + line)).is_null()) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Cards, Detection,
    ::testing::Values(DetectionCase{"none", false, false, false, false, 0, 0, 0, 0, 0, 0, 0, 0},
                      DetectionCase{"sb", true, false, false, false, 1, 0x0201, 0x220, 7, 1, 22050, 0, 1},
                      DetectionCase{"sb:240,5,3", true, false, false, false, 1, 0x0201, 0x240, 5, 1, 22050, 0, 1},
                      DetectionCase{"sbpro", true, true, false, false, 2, 0x0302, 0x220, 7, 1, 22050, 1, 1},
                      DetectionCase{"sbpro:240,5,3", true, true, false, false, 2, 0x0302, 0x240, 5, 3, 22050, 1, 1},
                      DetectionCase{"sb16", true, true, true, false, 6, 0x0405, 0x220, 5, 5, 44100, 1, 2},
                      DetectionCase{"sb16:260,7,3,6", true, true, true, false, 6, 0x0405, 0x260, 7, 6, 44100, 1, 2},
                      DetectionCase{"pas", false, false, false, true, 3, 1, 0x388, 7, 1, 44100, 1, 1},
                      DetectionCase{"pasplus:388,5,3", false, false, false, true, 4, 2, 0x388, 5, 3, 44100, 1, 1},
                      DetectionCase{"pas16", false, false, false, true, 5, 3, 0x388, 7, 1, 44100, 1, 2}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "sb:240,5,3" is named
      // "sb_240_5_3".
      std::string n = info.param.option;
      for (char& ch : n)
        if (ch == ':' || ch == ',') ch = '_';
      return n;
    });

// With only an SB16 in the machine, probe_gus fails both when it searches (port 0) and when it is
// given 240h.
TEST(Detection, NoGusAnywhere) {
  Machine m;
  SoundHardware hw(m, *parse_sound_option("sb16"));
  EXPECT_FALSE(probe_gus(m, 0));
  EXPECT_FALSE(probe_gus(m, 0x240));
}

TEST(SoundOption, SeveralCardsJoinWithPlusAndBadValuesNameWhatIsAccepted) {
  // The first card fills the top-level fields, and each further card after a '+' goes into `more`,
  // in order.
  const auto o = parse_sound_option("gus:260+sbpro:240,5,3+pas16");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->card, CardKind::Gus);
  EXPECT_EQ(o->port, 0x260);
  ASSERT_EQ(o->more.size(), 2u);
  EXPECT_EQ(o->more[0].card, CardKind::SbPro);
  EXPECT_EQ(o->more[0].port, 0x240);
  EXPECT_EQ(o->more[0].dma, 3);
  EXPECT_EQ(o->more[1].card, CardKind::Pas16);
  Machine m;
  SoundHardware hw(m, *o);
  ASSERT_EQ(hw.cards().size(), 3u);
  EXPECT_EQ(hw.card_of(CardKind::SbPro)->options().port, 0x240);
  std::string error;
  // An unknown card name is answered with an error that lists the accepted names, such as "gus".
  // The option's own name "--sound" is left for the caller to add.
  EXPECT_FALSE(parse_sound_option("adlib", &error));
  EXPECT_NE(error.find("gus"), std::string::npos) << error;
  EXPECT_EQ(error.find("--sound"), std::string::npos) << "the caller names the option: " << error;
  EXPECT_FALSE(parse_sound_option("gus:999", &error));
  EXPECT_NE(error.find("2X0"), std::string::npos) << error;
  // Two cards at port 240h are refused, and the message names the clashing port.
  EXPECT_FALSE(parse_sound_option("gus:240+sbpro:240,7,1", &error));
  EXPECT_NE(error.find("240"), std::string::npos) << error;
}

TEST(SoundOption, Parses) {
  struct Case {
    const char* text;
    bool ok;
    CardKind card;
    std::uint16_t port;
    std::uint8_t irq, dma, high_dma;
  };
  // Defaults fill what is left out: "sb16" gets 220h, IRQ 5, DMA 1 and 16-bit DMA 5. A GUS takes
  // only a port, so "gus:240,5,1" fails. A short or too-long field list, a port off the accepted
  // set such as 225h or 270h, and an invalid IRQ or DMA all fail.
  const Case cases[] = {
      {"sb16", true, CardKind::Sb16, 0x220, 5, 1, 5},
      {"sbpro:220,7,1", true, CardKind::SbPro, 0x220, 7, 1, 5},
      {"sbpro:240,5,3", true, CardKind::SbPro, 0x240, 5, 3, 5},
      {"sb16:260,2,0,7", true, CardKind::Sb16, 0x260, 2, 0, 7},
      {"none", true, CardKind::None, 0x220, 5, 1, 5},
      {"pas16", true, CardKind::Pas16, 0x388, 7, 1, 5},
      {"sb", true, CardKind::Sb, 0x220, 7, 1, 5},
      {"gus", true, CardKind::Gus, 0x240, 5, 1, 5},
      {"gus:220", true, CardKind::Gus, 0x220, 5, 1, 5},
      {"gus:2f0", true, CardKind::Gus, 0x2F0, 5, 1, 5},
      {"gus:245", false, {}, 0, 0, 0, 0},
      {"gus:340", false, {}, 0, 0, 0, 0},
      {"gus:240,5,1", false, {}, 0, 0, 0, 0},
      {"gus+sb16", true, CardKind::Gus, 0x240, 5, 1, 5},
      {"gus+gus", false, {}, 0, 0, 0, 0},
      {"none+sb16", false, {}, 0, 0, 0, 0},
      {"gus+", false, {}, 0, 0, 0, 0},
      {"", false, {}, 0, 0, 0, 0},
      {"sbpro:220,7", false, {}, 0, 0, 0, 0},
      {"sbpro:220,7,1,5", false, {}, 0, 0, 0, 0},  // only the SB16 has a 16-bit channel
      {"sbpro:225,7,1", false, {}, 0, 0, 0, 0},
      {"sbpro:270,7,1", false, {}, 0, 0, 0, 0},
      {"sbpro:220,9,1", false, {}, 0, 0, 0, 0},
      {"sbpro:220,7,2", false, {}, 0, 0, 0, 0},
      {"sb16:220,5,1,4", false, {}, 0, 0, 0, 0},
      {"pas:220,7,1", false, {}, 0, 0, 0, 0},
      {"none:220,7,1", false, {}, 0, 0, 0, 0},
      {"sbpro:22x,7,1", false, {}, 0, 0, 0, 0},
  };
  // A rejected text must still come with a non-empty error message.
  for (const Case& c : cases) {
    std::string error;
    const auto o = parse_sound_option(c.text, &error);
    ASSERT_EQ(o.has_value(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(o->card, c.card) << c.text;
    EXPECT_EQ(o->port, c.port) << c.text;
    EXPECT_EQ(o->irq, c.irq) << c.text;
    EXPECT_EQ(o->dma, c.dma) << c.text;
    EXPECT_EQ(o->high_dma, c.high_dma) << c.text;
  }
}

// Builds a two-channel test module with one 3000-sample instrument, looped from 1000 to 3000. Its
// sample values rise in steps of 7 around 128, staying within 83 to 172.
std::vector<std::uint8_t> small_song() {
  test::TestModule m;
  m.channels = 2;
  test::TestInstrument i;
  for (int k = 0; k < 3000; ++k) i.sample.push_back(std::uint8_t(128 + ((k * 7) % 90) - 45));
  i.loop_start = 1000;
  i.loop_end = 3000;
  m.instruments = {i};
  m.tracks = {{{0, 0x80, 0}, {0, 60, 64}, {4, 0x89, 0x46}, {8, 64, 40}, {16, 0x88, 0x37}},
              {{0, 0x80, 0}, {2, 67, 50}, {12, 0x82, 0xFE}}};
  // Channels 0 and 1 play tracks 0 and 1 at the single position, and the other 14 slots are filled
  // with -1.
  std::array<int, 16> p;
  p.fill(-1);
  p[0] = 0;
  p[1] = 1;
  m.positions.push_back(p);
  m.panning[0] = -30;
  m.panning[1] = 30;
  return m.build();
}

TEST(CardClock, TheCardPlaysAtTheRateItAchieves) {
  struct Case {
    CardKind card;
    std::uint16_t requested_hz;
    std::uint32_t achieved_hz;
    std::uint8_t channels, bits;
  };
  // The requested rate is not always met: the SB gives 22222 Hz when asked for 44100, the SB Pro
  // raises 3000 to 4000, and the PAS cards turn 20000 into 20223.
  for (const Case c : {Case{CardKind::Sb, 20000, 20000, 1, 8}, Case{CardKind::Sb, 44100, 22222, 1, 8},
                       Case{CardKind::SbPro, 20000, 20000, 2, 8}, Case{CardKind::SbPro, 3000, 4000, 2, 8},
                       Case{CardKind::Sb16, 44100, 44100, 2, 16}, Case{CardKind::Pas, 20000, 20223, 2, 8},
                       Case{CardKind::Pas16, 20000, 20223, 2, 16}}) {
    ModuleRenderer r(small_song(), c.card, c.requested_hz);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.format().rate_hz, c.achieved_hz) << card_kind_name(c.card) << " " << c.requested_hz;
    EXPECT_EQ(r.format().channels, c.channels);
    EXPECT_EQ(r.format().bits, c.bits);
    // Frame k plays k / rate seconds after the start: over any stretch of
    // machine time the card plays that stretch times its rate, to the frame.
    SoundCard& card = *r.hardware().card();
    // 1000 frames are rendered first so that the measurement starts on a running card, and
    // catch_up brings the card up to the machine's time before each reading.
    r.render(1000);
    card.catch_up();
    const Picos t0 = r.machine().now();
    const std::uint64_t f0 = card.frames_played();
    r.render(c.achieved_hz * 3);
    card.catch_up();
    // Expected frames are elapsed picoseconds times the rate over picoseconds per second, and may
    // be off by at most one frame.
    const double expected = double(r.machine().now() - t0) * c.achieved_hz / double(kPicosPerSecond);
    EXPECT_NEAR(double(card.frames_played() - f0), expected, 1.0) << card_kind_name(c.card);
  }
}

// Two renderers fed the same song and card must produce identical bytes, and those bytes must not
// all equal the first one.
TEST(CardOutput, IsTheSameOnEveryRun) {
  for (CardKind card : {CardKind::Sb, CardKind::SbPro, CardKind::Sb16, CardKind::Pas16}) {
    ModuleRenderer a(small_song(), card), b(small_song(), card);
    const auto pa = a.render(30000), pb = b.render(30000);
    EXPECT_EQ(pa, pb) << card_kind_name(card);
    // ... and not silence: the song is in it.
    EXPECT_NE(std::count(pa.begin(), pa.end(), pa[0]), std::ptrdiff_t(pa.size())) << card_kind_name(card);
  }
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector.
std::vector<char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The renderer sits in an inner scope, so that it is destroyed before the file is read back.
TEST(CardOutput, WavHoldsExactlyWhatTheCardPlayed) {
  const std::string path = std::string(KELVO_BINARY_DIR) + "/sound_test_card.wav";
  CaptureSink played;
  {
    ModuleRenderer r(small_song(), CardKind::SbPro);
    ASSERT_EQ(r.hardware().record_wav(path), "");
    r.hardware().card()->add_sink(&played);
    r.render(12345);
    EXPECT_EQ(r.hardware().finish_recording(), "");
    r.hardware().card()->remove_sink(&played);
  }
  const std::vector<std::uint8_t>& captured = played.bytes();
  // 12345 stereo 8-bit frames are at least 24690 bytes.
  ASSERT_GE(captured.size(), 12345u * 2);
  const auto wav = read_file(path);
  // The file is a 44-byte header followed by exactly the bytes the sink captured.
  ASSERT_EQ(wav.size(), 44 + captured.size());
  // Reads a little-endian 16-bit value at byte offset `at`.
  const auto u16 = [&](std::size_t at) { return unsigned(std::uint8_t(wav[at])) | (unsigned(std::uint8_t(wav[at + 1])) << 8); };
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u16(22), 2u);       // channels
  EXPECT_EQ(u16(24), 20000u);   // rate, low word
  EXPECT_EQ(u16(34), 8u);       // bits
  // The data chunk's size is the 32-bit value at offset 40, built here from two 16-bit halves.
  EXPECT_EQ(u16(40) | (u16(42) << 16), captured.size());
  EXPECT_TRUE(std::equal(captured.begin(), captured.end(), wav.begin() + 44,
                         [](std::uint8_t a, char b) { return a == std::uint8_t(b); }));
}

// The SB Pro's detection plays a short 8-bit mono transfer before the music
// starts in stereo: the file must end up holding the music, not the test.
TEST(CardOutput, WavStartsAgainWhenTheFormatChanges) {
  const std::string path = std::string(KELVO_BINARY_DIR) + "/sound_test_format_change.wav";
  // The probe's 22050 Hz mono format differs from the music's 20000 Hz stereo one.
  const CardFormat probe{22050, 1, 8}, music{20000, 2, 8};
  const std::vector<std::uint8_t> probe_bytes(48, 0x80), music_bytes{1, 2, 3, 4, 5, 6, 7, 8};
  {
    WavWriter w(path);
    ASSERT_TRUE(w.ok());
    // When the music's format arrives, the writer drops the 48 probe bytes and starts the data
    // over in the new format.
    w.played(probe, probe_bytes);
    w.played(music, music_bytes);
    w.played(music, music_bytes);
  }
  const auto wav = read_file(path);
  ASSERT_EQ(wav.size(), 44u + 2 * music_bytes.size()) << "the probe's bytes are gone, the music's kept";
  const auto u16 = [&](std::size_t at) { return unsigned(std::uint8_t(wav[at])) | (unsigned(std::uint8_t(wav[at + 1])) << 8); };
  EXPECT_EQ(u16(22), 2u);
  EXPECT_EQ(u16(24), 20000u);
  EXPECT_EQ(u16(40), 2 * music_bytes.size());
  // The RIFF size at offset 4 is 36 plus the data size: 36 + 16 = 52.
  EXPECT_EQ(u16(4), 36 + 2 * music_bytes.size());
  for (std::size_t i = 0; i < 2 * music_bytes.size(); ++i)
    EXPECT_EQ(std::uint8_t(wav[44 + i]), music_bytes[i % music_bytes.size()]) << i;
}

}  // namespace
}  // namespace kelvo::platform

namespace kelvo::platform {
namespace {

// Records the ports a probe touches.
class PortSpy : public PortDevice {
 public:
  // Every read answers FFh, and every port read or written is recorded in order.
  std::uint8_t port_in(std::uint16_t port) override {
    touched.push_back(port);
    return 0xFF;
  }
  void port_out(std::uint16_t port, std::uint8_t) override { touched.push_back(port); }
  std::vector<std::uint16_t> touched;
};

// Runs probe_gus in search mode (port 0) with the given environment, and returns the base ports it
// tried in the order tried.
std::vector<std::uint16_t> gus_ports_tried(std::string_view environment) {
  Machine m;
  // The environment block at 0F00:0000, named by the PSP; an empty string ends it.
  const std::string env = std::string(environment) + std::string(2, '\0');
  m.write_block(FarPtr{0, 0x0F00}, std::span(reinterpret_cast<const std::uint8_t*>(env.data()), env.size()));
  // The PSP's word at offset 2Ch holds the environment's segment.
  m.write16(FarPtr{0x2C, layout::kPspSegment}, 0x0F00);
  PortSpy spy;
  // The spy covers 300h to 3FFh, where the GF1 ports of bases 210h to 2F0h fall.
  m.attach_ports(0x300, 0x3FF, &spy);
  EXPECT_FALSE(probe_gus(m, 0));
  std::vector<std::uint16_t> bases;
  // Each touched port is turned back into a base, so 342h gives 240h. Consecutive ports with the
  // same base count once.
  for (std::uint16_t p : spy.touched)
    // The GF1's ports lie at base + 102h to base + 107h.
    if (const std::uint16_t base = std::uint16_t((p & 0xFFF0) - 0x100); bases.empty() || bases.back() != base)
      bases.push_back(base);
  return bases;
}

TEST(Detection, GusProbeTriesTheUltrasndPortOrTheSixStandardOnes) {
  using namespace std::literals;
  // The sv literal keeps the embedded NUL that separates the PATH and ULTRASND strings. With
  // ULTRASND set, only its port 240h is tried. Without it, the six bases 210h to 260h are tried in
  // steps of 10h.
  EXPECT_EQ(gus_ports_tried("PATH=C:\\\0ULTRASND=240,1,1,11,5"sv), (std::vector<std::uint16_t>{0x240}));
  EXPECT_EQ(gus_ports_tried("PATH=C:\\"sv),
            (std::vector<std::uint16_t>{0x210, 0x220, 0x230, 0x240, 0x250, 0x260}));
}

}  // namespace
}  // namespace kelvo::platform
