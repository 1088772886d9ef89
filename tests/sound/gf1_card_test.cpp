// The GF1 card as a driver sees it through its ports: register writes and
// what the voices then do, the DRAM, the output rate and the mixed output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kit/gus_player.h"
#include "platform/sound/gf1_card.h"
#include "platform/sound/sound_hardware.h"

namespace kelvo::platform {
namespace {

// Base I/O port the port helper addresses, the same 240 that the Rig's sound option asks for.
constexpr std::uint16_t kPort = 0x240;

struct Rig {
  Machine m;
  SoundHardware hw{m, *parse_sound_option("gus:240")};
  kit::Gf1Ports ports{m};
  // The cast holds only because the Rig's option names a GUS card, so hw.card() is a Gf1Card.
  Gf1Card& card() { return static_cast<Gf1Card&>(*hw.card()); }
  Rig() {
    ports.set_port(kPort);
    // Register 4Ch: 00h holds the card in reset and 03h lets it run, as the power-up test below
    // shows, so every case starts from a freshly reset card.
    ports.write8(0x4C, 0x00);
    ports.write8(0x4C, 0x03);
  }
  // Mixes `frames` frames straight through the card's own step.
  void run(std::size_t frames) {
    // Two int16 per frame, left then right; the samples are thrown away, since only the voice
    // state left after the step is checked.
    std::vector<std::int16_t> out(2 * frames);
    card().mix(out, frames);
  }
};

// Addresses are in whole samples, while the card's current register keeps 9 fractional bits, hence
// the shift before comparing with want_address.
struct VoiceCase {
  const char* name;
  std::uint8_t control;
  std::uint16_t frequency;  // 1024 = one sample per frame
  std::uint32_t start, end, current;
  std::size_t frames;
  // What the voice then shows.
  std::uint32_t want_address;
  bool want_stopped, want_backwards;
};

class Gf1Voice : public ::testing::TestWithParam<VoiceCase> {};

TEST_P(Gf1Voice, MovesThroughDramAsItsRegistersSay) {
  const VoiceCase& c = GetParam();
  Rig r;
  r.ports.select_voice(3);
  // Control 03h stops the voice while its frequency and addresses are loaded, so it cannot move
  // between these writes; the final control write starts it.
  r.ports.write8(0x00, 0x03);
  r.ports.write16(0x01, c.frequency);
  r.ports.write_address(0x02, c.start);
  r.ports.write_address(0x04, c.end);
  r.ports.write_address(0x0A, c.current);
  r.ports.write8(0x00, c.control);
  r.run(c.frames);
  const Gf1Card::Voice& v = r.card().voice(3);
  // Example: DoubleSpeed starts at 10 and frequency 2048 moves it 2 samples a frame, so 100 frames
  // leave it at 210.
  EXPECT_EQ(v.current >> 9, c.want_address);
  EXPECT_EQ((v.control & 0x01) != 0, c.want_stopped);
  EXPECT_EQ((v.control & 0x40) != 0, c.want_backwards);
  // The same through the read-back registers.
  r.ports.select_voice(3);
  // Register 0Ah read back through the ports must give the same whole-sample address as the card's
  // own state.
  EXPECT_EQ(r.ports.read_address(0x0A), c.want_address);
}

// Traces: the looped voice reaches its end 100 after 100 frames and wraps to 20, then goes 50 more
// to 70. The bidirectional one turns at 100 and runs back 20 to 80 with bit 40h set. Backwards
// from 90 for 30 frames ends at 60.
INSTANTIATE_TEST_SUITE_P(
    Registers, Gf1Voice,
    ::testing::Values(VoiceCase{"OneSamplePerFrame", 0x00, 1024, 0, 1000, 0, 150, 150, false, false},
                      VoiceCase{"HalfSpeed", 0x00, 512, 0, 1000, 0, 100, 50, false, false},
                      VoiceCase{"DoubleSpeed", 0x00, 2048, 0, 1000, 10, 100, 210, false, false},
                      VoiceCase{"UnloopedStopsAtItsEnd", 0x00, 1024, 0, 100, 0, 150, 100, true, false},
                      VoiceCase{"LoopGoesBackToStart", 0x08, 1024, 20, 100, 0, 150, 70, false, false},
                      VoiceCase{"BidirectionalTurnsAtTheEnd", 0x18, 1024, 20, 100, 0, 120, 80, false, true},
                      VoiceCase{"StopBitHoldsTheVoice", 0x02, 1024, 0, 100, 5, 50, 5, true, false},
                      VoiceCase{"BackwardsFromTheEnd", 0x48, 1024, 20, 100, 90, 30, 60, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Rate, start, end and control go to registers 06h, 07h, 08h and 0Dh. Start and end are the top
// byte of the 16-bit volume, so end C0h means C000h.
struct RampCase {
  const char* name;
  std::uint8_t rate, start, end, control;
  std::uint16_t volume;  // before
  std::size_t frames;
  std::uint16_t want_volume;
  bool want_stopped;
};

class Gf1Ramp : public ::testing::TestWithParam<RampCase> {};

TEST_P(Gf1Ramp, StepsTheVolumeAtItsRate) {
  const RampCase& c = GetParam();
  Rig r;
  r.ports.select_voice(0);
  r.ports.write16(0x09, c.volume);
  r.ports.write8(0x06, c.rate);
  r.ports.write8(0x07, c.start);
  r.ports.write8(0x08, c.end);
  r.ports.write8(0x0D, c.control);
  r.run(c.frames);
  r.ports.select_voice(0);
  // Reads use the write register plus 80h: 89h returns the volume, and bit 0 of 8Dh shows the ramp
  // has stopped.
  EXPECT_EQ(r.ports.read16(0x89), c.want_volume);
  EXPECT_EQ((r.ports.read8(0x8D) & 0x01) != 0, c.want_stopped);
}

INSTANTIATE_TEST_SUITE_P(
    Registers, Gf1Ramp,
    ::testing::Values(
        // An increment of 16 in the 12-bit volume is 100h in the register.
        RampCase{"UpEveryFrame", 0x10, 0x10, 0xC0, 0x00, 0x1000, 10, 0x1A00, false},
        RampCase{"UpStopsAtTheEnd", 0x10, 0x10, 0xC0, 0x00, 0x1000, 200, 0xC000, true},
        RampCase{"EveryEighthFrame", 0x50, 0x10, 0xC0, 0x00, 0x1000, 16, 0x1200, false},
        RampCase{"DownStopsAtTheStart", 0x3F, 0x20, 0xF0, 0x40, 0xF000, 60, 0x2000, true},
        RampCase{"StoppedRampLeavesTheVolume", 0x3F, 0x00, 0xF0, 0x03, 0x4560, 10, 0x4560, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Gf1Card, DramAnswersThroughItsAddressRegisters) {
  Rig r;
  // Both ends of a 64K boundary and the last byte of 1 MB; at*7+1 gives each address its own byte.
  for (std::uint32_t at : {0x00000u, 0x0FFFFu, 0x10000u, 0xABCDEu, 0xFFFFFu}) r.ports.poke(at, std::uint8_t(at * 7 + 1));
  for (std::uint32_t at : {0x00000u, 0x0FFFFu, 0x10000u, 0xABCDEu, 0xFFFFFu}) {
    EXPECT_EQ(r.ports.peek(at), std::uint8_t(at * 7 + 1)) << std::hex << at;
    EXPECT_EQ(r.card().dram(at), std::uint8_t(at * 7 + 1)) << std::hex << at;
  }
}

TEST(Gf1Card, OutputRateFollowsTheActiveVoices) {
  struct Case {
    std::uint8_t voices;
    std::uint32_t rate_hz;
  };
  // Up to 14 voices play at 44100 Hz; above that the rate is 617400 divided by the voice count,
  // cut down: 16 give 38587 and 32 give 19293.
  for (const Case& c : {Case{14, 44100}, Case{16, 38587}, Case{20, 30870}, Case{32, 19293}, Case{1, 44100}}) {
    Rig r;
    // The low bits of register 0Eh hold the active voice count minus one.
    r.ports.write8(0x0E, std::uint8_t(0xC0 | (c.voices - 1)));
    EXPECT_EQ(r.card().output_rate_hz(), c.rate_hz) << int(c.voices);
    EXPECT_EQ(r.card().format().rate_hz, c.rate_hz) << int(c.voices);
    // The read-back never shows fewer than 14 voices, so a request for 1 reads back as 13.
    EXPECT_EQ(r.ports.read8(0x8E) & 0x3F, std::max(c.voices, std::uint8_t(14)) - 1) << int(c.voices);
  }
}

TEST(Gf1Card, PlaysNothingUntilResetLetsItRunAndTheLineOutputIsOn) {
  Machine m;
  SoundHardware hw(m, *parse_sound_option("gus"));
  CaptureSink sink;
  hw.card()->add_sink(&sink);
  m.idle_until(m.now() + kPicosPerMilli * 10);
  hw.card()->catch_up();
  EXPECT_TRUE(sink.bytes().empty()) << "held in reset at power-up";
  kit::Gf1Ports ports(m);
  ports.set_port(0x240);
  ports.write8(0x4C, 0x03);
  m.idle_until(m.now() + kPicosPerMilli * 10);
  hw.card()->catch_up();
  EXPECT_EQ(sink.format().rate_hz, 44100u);
  EXPECT_EQ(sink.format().channels, 2);
  EXPECT_EQ(sink.format().bits, 16);
  // 10 ms at 44100 Hz is 441 frames of 4 bytes each, stereo 16-bit.
  EXPECT_NEAR(double(sink.bytes().size()), 441.0 * 4, 8.0);
  // A voice sounds, but the line output is still off: silence.
  ports.poke(0, 0x7F);
  ports.poke(1, 0x7F);
  ports.select_voice(0);
  ports.write16(0x09, 0xFFF0);
  ports.write_address(0x02, 0);
  ports.write_address(0x04, 1);
  ports.write8(0x00, 0x08);
  m.idle_until(m.now() + kPicosPerMilli * 10);
  hw.card()->catch_up();
  const auto is_zero = [](std::uint8_t b) { return b == 0; };
  EXPECT_TRUE(std::all_of(sink.bytes().begin(), sink.bytes().end(), is_zero));
  ports.mix_control(0x01);
  // Drops the silent bytes collected so far, so the check below sees only output made with the
  // line on.
  sink.take();
  m.idle_until(m.now() + kPicosPerMilli * 10);
  hw.card()->catch_up();
  ASSERT_FALSE(sink.bytes().empty());
  EXPECT_FALSE(std::all_of(sink.bytes().begin(), sink.bytes().end(), is_zero)) << "line output on";
}

// Samples 0 and 64 (signed bytes), played at half speed: the frame between
// them is interpolated; pan 0 puts everything on the left.
TEST(Gf1Card, InterpolatesLinearlyAndPansAndScalesByTheLogVolume) {
  Rig r;
  r.ports.poke(0, 0x00);
  r.ports.poke(1, 0x40);
  r.ports.poke(2, 0x40);
  r.ports.select_voice(0);
  r.ports.write16(0x01, 512);
  r.ports.write_address(0x02, 0);
  r.ports.write_address(0x04, 2);
  r.ports.write_address(0x0A, 0);
  r.ports.write16(0x09, 0xFFF0);  // full scale
  r.ports.write8(0x0C, 0);
  r.ports.write8(0x00, 0x00);
  std::vector<std::int16_t> out(2 * 3);
  r.card().mix(out, 3);
  // Register 09h holds the 12-bit volume in its top bits, so FFF0h is volume FFFh, scaled by its
  // table gain over 65536.
  const double gain = double(Gf1Card::volume_gain(0xFFF)) / 65536.0;
  EXPECT_EQ(out[0], 0);
  // Signed byte 40h is 64, or 16384 on the 16-bit scale; at half speed the middle frame lies
  // halfway, at 8192.
  EXPECT_NEAR(out[2], 8192 * gain, 2.0);
  EXPECT_NEAR(out[4], 16384 * gain, 2.0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[5], 0);
}

TEST(Gf1Card, VolumeTableIsLogarithmic) {
  // Each step of the exponent doubles the gain; the mantissa fills between.
  EXPECT_EQ(Gf1Card::volume_gain(0x000), 1u);
  EXPECT_EQ(Gf1Card::volume_gain(0x800), 256u);
  EXPECT_EQ(Gf1Card::volume_gain(0x900), 512u);
  // The top four bits are the exponent and the low eight the mantissa: 980h is 2^9 × (1 + 80h/256)
  // = 768, and FFFh is 2^15 × (1 + 255/256) = 65408.
  EXPECT_EQ(Gf1Card::volume_gain(0x980), 768u);
  EXPECT_EQ(Gf1Card::volume_gain(0xF00), 32768u);
  EXPECT_EQ(Gf1Card::volume_gain(0xFFF), 65408u);
}

}  // namespace
}  // namespace kelvo::platform
