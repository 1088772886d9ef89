// The program's music subsystem on a whole emulated PC: bring-up by
// detection and by the dialog's choice, start, the volume ramp and keys,
// stop and shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "music/music.h"
#include "platform/pc.h"
#include "platform/sound/sb_card.h"
#include "program/memory_map.h"
#include "program/program.h"
#include "tests/support/module_builder.h"

namespace kelvo {
namespace {

// Builds the two-channel song the reader loads. Its one instrument holds a looped 4000-byte ramp
// around 128 that repeats every 16 bytes: k = 8 gives (40 % 80) - 40 = 0, so the byte is 128. Two
// tracks each hold two events on row 0, one track per channel.
std::vector<std::uint8_t> test_song() {
  test::TestModule m;
  m.channels = 2;
  test::TestInstrument i;
  for (int k = 0; k < 4000; ++k) i.sample.push_back(std::uint8_t(128 + ((k * 5) % 80) - 40));
  i.loop_start = 0;
  i.loop_end = 4000;
  m.instruments = {i};
  m.tracks = {{{0, 0x80, 0}, {0, 60, 64}}, {{0, 0x80, 0}, {0, 67, 64}}};
  // Only channels 0 and 1 get a track in the single position; a -1 slot has no track.
  std::array<int, 16> p;
  p.fill(-1);
  p[0] = 0;
  p[1] = 1;
  m.positions.push_back(p);
  return m.build();
}

// Pairs an emulated PC with a Program that carries test_song as its module image. The Program is
// handed *pc, and pc is declared first so that it is destroyed last.
struct Reader {
  explicit Reader(const char* sound_option) {
    platform::PcOptions o;
    o.sound = *platform::parse_sound_option(sound_option);
    pc = std::make_unique<platform::PC>(o);
    ProgramOptions po;
    po.module_image = test_song();
    program = std::make_unique<Program>(*pc, po);
  }
  Music& music() { return program->music; }
  std::uint8_t card_id() { return program->shell.sound_config.card; }
  kit::DsmiKit& kit() { return program->music.dsmi; }
  // Brings the sound up and starts the music as start-up steps 9-21 do.
  void start(bool ramp = true) {
    // The ramp of +1 from 0 leaves the volume at 0 here; each later sound_poll raises it by one,
    // as the Volume tests show.
    music().bring_up_sound_auto();
    music().prepare_gus_timer();
    music().relocate_module();
    music().start_music();
    if (ramp) music().set_volume_ramp(+1, 0);
  }
  // One frame: a sixtieth of a second, then the poll.
  void frame() {
    // This advances emulated time by kPicosPerSecond / 60 picoseconds before the poll. The poll
    // both feeds the card and moves the volume ramp one step.
    pc->machine.idle_until(pc->machine.now() + platform::kPicosPerSecond / 60);
    music().sound_poll();
  }

  std::unique_ptr<platform::PC> pc;
  std::unique_ptr<Program> program;
};

// Each machine carries only the card named by its option, so auto-detection has one right answer
// per case. Both SB and PAS models are expected to open the mixer at their family's rate.
TEST(BringUp, AutoDetectionFindsTheRichestCard) {
  struct Case {
    const char* option;
    std::uint8_t id;
    std::uint32_t rate_hz;
  };
  for (const Case c : {Case{"none", kCardNone, 0}, Case{"sb", kCardSb, 20000}, Case{"sbpro", kCardSbPro, 20000},
                       Case{"sb16", kCardSb16, 20000}, Case{"pas", kCardPas, 20223},
                       Case{"pasplus", kCardPasPlus, 20223}, Case{"pas16", kCardPas16, 20223}}) {
    Reader r(c.option);
    r.music().bring_up_sound_auto();
    EXPECT_EQ(r.card_id(), c.id) << c.option;
    // With no card there is no mixer or work area to check.
    if (c.id == kCardNone) continue;
    EXPECT_EQ(r.music().dsmi_data_segment, kit::DsmiKit::kDataSegment);
    EXPECT_TRUE(r.kit().mixer().is_open()) << c.option;
    EXPECT_EQ(r.kit().mixer().rate_hz(), c.rate_hz) << c.option;
    // The work area's physical address: segment x 16.
    EXPECT_EQ(r.pc->machine.read32(Music::mixer_options().plus(6)), std::uint32_t(memory_map::kMixerWorkSegment) << 4);
  }
}

// This sets up what the setup dialog would store (manual_setup = 1 and a SoundConfig), then brings
// the sound up from that choice. The cases show only the chosen card family is probed. The ID
// reported is the one the kit detects, not the one chosen.
TEST(BringUp, ManualChoiceIsConfirmedByItsOwnDetection) {
  struct Case {
    const char* machine;
    std::uint8_t chosen, port_digit, irq, dma;
    std::uint8_t id;
  };
  const Case cases[] = {
      {"sb16", kCardSbPro, 2, 7, 1, kCardSbPro},  // the SB16 passes the SB Pro test
      {"sb16", kCardSb, 2, 7, 1, kCardSb},
      {"sb16", kCardSb16, 2, 5, 1, kCardSb16},
      {"sbpro", kCardSb16, 2, 7, 1, kCardNone},   // no fallback to another card
      {"sb", kCardSbPro, 2, 7, 1, kCardNone},
      {"sbpro", kCardSbPro, 6, 9, 9, kCardSbPro},  // wrong settings: found where it is
      {"pas16", kCardPas, 8, 7, 1, kCardPas16},    // the kit names the model it found
      {"sb16", kCardPas, 8, 7, 1, kCardNone},
      {"sb16", kCardGus, 4, 7, 1, kCardNone},      // no GUS at 240h
      {"none", kCardSb16, 2, 5, 1, kCardNone},
      {"sb16", kCardNone, 2, 7, 1, kCardNone},
  };
  for (const Case& c : cases) {
    Reader r(c.machine);
    r.program->shell.manual_setup = 1;
    r.program->shell.sound_config = SoundConfig{c.chosen, c.port_digit, c.irq, c.dma};
    r.music().bring_up_sound_manual();
    EXPECT_EQ(r.card_id(), c.id) << c.machine << " chose " << int(c.chosen);
  }
}

// Ports 224h and 225h are the SB Pro mixer's index and data ports at base 220h. Bring-up drops
// register 0Eh from 22h to 20h, and start_music puts back the value found before.
// prepare_gus_timer is not needed here.
TEST(BringUp, SbProStereoSwitchIsOffUntilTheMusicStarts) {
  Reader r("sbpro");
  auto& card = static_cast<platform::SbCard&>(*r.pc->sound.card());
  platform::Machine& m = r.pc->machine;
  m.out8(0x224, 0x0E);
  m.out8(0x225, 0x22);  // stereo on, filter off
  r.music().bring_up_sound_auto();
  EXPECT_EQ(card.mixer_register(0x0E), 0x20);
  r.music().relocate_module();
  r.music().start_music();
  EXPECT_EQ(card.mixer_register(0x0E), 0x22);
}

// The climb takes exactly 63 polls from 0 and then stops with volume_step back at 0. The fall
// passes the current level as its start, so 63 polls bring it to 0.
TEST(Volume, RampRisesTo63AndFallsTo0OneStepPerPoll) {
  Reader r("sb16");
  r.start();
  EXPECT_EQ(r.music().music_volume, 0);
  EXPECT_EQ(r.kit().mixer().master_volume(), 0);
  for (int i = 1; i <= 63; ++i) {
    r.frame();
    ASSERT_EQ(r.music().music_volume, i);
  }
  EXPECT_EQ(r.kit().mixer().master_volume(), 63);
  r.frame();
  EXPECT_EQ(r.music().music_volume, 63);  // never 64
  EXPECT_EQ(r.music().volume_step, 0);
  r.music().set_volume_ramp(-1, r.music().music_volume);
  for (int i = 0; i < 63; ++i) r.frame();
  EXPECT_EQ(r.music().music_volume, 0);
  EXPECT_EQ(r.kit().mixer().master_volume(), 0);
  r.frame();
  EXPECT_EQ(r.music().music_volume, 0);
  EXPECT_EQ(r.music().volume_step, 0);
}

// Muting at level 10 zeroes the volume but keeps volume_step at 1. The fade-in therefore restarts
// from 0 and needs the full 63 polls.
TEST(Volume, MuteDuringTheFadeInDropsTo0AndTheRampBringsItBack) {
  Reader r("sb16");
  r.start();
  for (int i = 0; i < 10; ++i) r.frame();
  r.music().toggle_mute();
  EXPECT_EQ(r.music().music_volume, 0);
  EXPECT_EQ(r.music().mute_state, 1);
  EXPECT_EQ(r.kit().mixer().master_volume(), 0);
  EXPECT_EQ(r.music().volume_step, 1);
  for (int i = 0; i < 63; ++i) r.frame();
  EXPECT_EQ(r.music().music_volume, 63);
}

// start(false) skips the ramp so the level can be set by hand. Whatever level is set, the second
// toggle restores 63, not 40.
TEST(Volume, SecondMuteGivesFullVolumeWhateverTheLevelWas) {
  Reader r("sb16");
  r.start(false);
  r.music().music_volume = 40;
  r.music().toggle_mute();
  r.music().toggle_mute();
  EXPECT_EQ(r.music().music_volume, 63);
  EXPECT_EQ(r.kit().mixer().master_volume(), 63);
  EXPECT_EQ(r.music().mute_state, 0);
}

// The mixer's master volume serves as a witness. A key pressed at a limit must leave the mark of
// 50 in place, while a key pressed inside the range writes the new level through.
TEST(Volume, KeysStopAtTheLimitsWithoutCallingThePlayer) {
  Reader r("sb16");
  r.start(false);
  kit::Mixer& mixer = r.kit().mixer();
  r.music().music_volume = 63;
  mixer.set_master_volume(50);  // a mark: only a call into the kit could change it
  r.music().volume_up();
  EXPECT_EQ(r.music().music_volume, 63);
  EXPECT_EQ(mixer.master_volume(), 50);
  r.music().music_volume = 0;
  r.music().volume_down();
  EXPECT_EQ(r.music().music_volume, 0);
  EXPECT_EQ(mixer.master_volume(), 50);
  r.music().volume_up();
  EXPECT_EQ(r.music().music_volume, 1);
  EXPECT_EQ(mixer.master_volume(), 1);
  r.music().volume_down();
  EXPECT_EQ(mixer.master_volume(), 0);
}

// Every call still runs without a card, but the ramp never starts, mute stays off, and the volume
// stays at 0.
TEST(Volume, WithoutSoundNothingMoves) {
  Reader r("none");
  r.start();
  EXPECT_EQ(r.card_id(), kCardNone);
  EXPECT_EQ(r.music().volume_step, 0);
  r.music().toggle_mute();
  EXPECT_EQ(r.music().mute_state, 0);
  r.frame();
  EXPECT_EQ(r.music().music_volume, 0);
  r.music().stop_music();
  r.music().shutdown_sound();
}

// Interrupt 8 + 5 is IRQ 5's vector under the PC's master PIC base of 8. Starting the music hooks
// it and shutdown must restore it. The sink captures every byte the card plays over 90 frames, a
// second and a half.
TEST(Playback, TheMusicSoundsAndStopsAndTheCardIsReleased) {
  Reader r("sb16");
  platform::CaptureSink sink;
  r.pc->sound.card()->add_sink(&sink);
  platform::Machine& m = r.pc->machine;
  const platform::FarPtr before_irq5 = m.get_vector(8 + 5);
  r.start();
  EXPECT_NE(m.get_vector(8 + 5), before_irq5);
  for (int i = 0; i < 90; ++i) r.frame();
  const auto played = sink.take();
  ASSERT_FALSE(played.empty());
  EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](std::uint8_t b) { return b != 0; }));

  r.music().stop_music();
  EXPECT_FALSE(r.kit().player().playing());
  EXPECT_EQ(r.kit().mixer().master_volume(), 0);
  // The card goes on with a silent buffer until the shutdown.
  for (int i = 0; i < 10; ++i) r.frame();
  // The first ten frames may still hold sound queued before the stop, so they are discarded. Only
  // the next ten frames are checked for silence.
  sink.take();
  for (int i = 0; i < 10; ++i) r.frame();
  const auto after_stop = sink.take();
  ASSERT_FALSE(after_stop.empty());
  EXPECT_TRUE(std::all_of(after_stop.begin(), after_stop.end(), [](std::uint8_t b) { return b == 0; }));

  // Shutdown is what stops the card and gives IRQ 5 its old handler back. stop_music alone leaves
  // both in place.
  r.music().shutdown_sound();
  EXPECT_FALSE(r.pc->sound.card()->playing());
  EXPECT_EQ(m.get_vector(8 + 5), before_irq5);
  r.pc->sound.card()->remove_sink(&sink);
}

TEST(Playback, SongOutlivesLongWorkThroughTheTimersPolls) {
  // While the main flow is away, only polls at 50 Hz keep the buffer fed.
  Reader polled("sb");
  Reader starved("sb");
  for (Reader* r : {&polled, &starved}) {
    r->start(false);
    r->music().music_volume = 63;
    r->music().apply_volume();
  }
  for (int i = 0; i < 50; ++i) {
    polled.pc->machine.idle_until(polled.pc->machine.now() + platform::kPicosPerSecond / 50);
    polled.music().sound_poll();
  }
  starved.pc->machine.idle_until(starved.pc->machine.now() + platform::kPicosPerSecond);
  starved.music().sound_poll();
  // The 8-bit mono buffer lasts 4096 / 20000 s: a second without polls plays
  // the same buffer over and over, and the song moves on by one buffer only.
  EXPECT_GT(polled.kit().player().ticks_played(), 45u);
  // The polled reader gets 50 polls, and more than 45 ticks must follow from them. The starved
  // reader gets a single poll after a full second, so fewer than 12 ticks may pass.
  EXPECT_LT(starved.kit().player().ticks_played(), 12u);
}

}  // namespace
}  // namespace kelvo
