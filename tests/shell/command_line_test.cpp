// The /c switch and the sound-card dialog, answered through the keyboard as
// a user at the DOS prompt would.
#include <gtest/gtest.h>

#include "tests/shell/shell_fixture.h"

namespace kelvo {
namespace {

using testing::ShellRig;

struct TailCase {
  const char* name;
  const char* tail;
  std::uint8_t manual_setup;
};

class CommandTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, SelectsTheDialogOnlyWhereTheSwitchIsSeen) {
  platform::PcOptions o;
  o.command_tail = GetParam().tail;
  ShellRig rig(o);
  // Any dialog answers "8": no sound, and the dialog ends at once.
  rig.type("8");
  rig.shell().read_command_line();
  EXPECT_EQ(rig.shell().manual_setup, GetParam().manual_setup) << "tail '" << GetParam().tail << "'";
  if (GetParam().manual_setup == 0) {
    EXPECT_GE(rig.find_row("use /c if some (sound)problems occur !"), 0);
    EXPECT_EQ(rig.shell().sound_config.card, kCardSb) << "auto-detection leaves the card field alone";
  } else {
    EXPECT_EQ(rig.shell().sound_config.card, kCardNone);
  }
}

INSTANTIATE_TEST_SUITE_P(Tails, CommandTail,
                         ::testing::Values(TailCase{"empty", "", 0}, TailCase{"switch", " /c", 1},
                                           TailCase{"upper_case_switch", " /C", 1},
                                           TailCase{"switch_inside_a_word", " x/cy", 1},
                                           TailCase{"switch_after_blanks", "   /c", 1},
                                           // Typed straight behind the name: position 0 is never looked at.
                                           TailCase{"switch_at_position_0", "/c", 0},
                                           TailCase{"slash_then_blank", " / c", 0},
                                           TailCase{"dash_instead_of_slash", " -c", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HintPause, WaitsSixtyFourRetracesOfTheUsersMode) {
  ShellRig rig;
  const auto before = rig.m().now();
  rig.shell().read_command_line();
  const double seconds = double(rig.m().now() - before) / double(platform::kPicosPerSecond);
  // 64 retraces of mode 3 at 70.09 Hz: 0.90 to 0.92 s.
  EXPECT_GT(seconds, 63.0 / 70.09);
  EXPECT_LT(seconds, 65.0 / 70.09);
}

struct DialogCase {
  const char* name;
  const char* answers;
  SoundConfig expected;
};

class Dialog : public ::testing::TestWithParam<DialogCase> {};

TEST_P(Dialog, FillsTheSoundConfigOneKeyPerAnswer) {
  platform::PcOptions o;
  o.command_tail = " /c";
  ShellRig rig(o);
  rig.type(GetParam().answers);
  rig.shell().read_command_line();
  const SoundConfig& got = rig.shell().sound_config;
  const SoundConfig& want = GetParam().expected;
  EXPECT_EQ(got.card, want.card);
  EXPECT_EQ(got.port_digit, want.port_digit);
  EXPECT_EQ(got.irq, want.irq);
  EXPECT_EQ(got.dma, want.dma);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Dialog,
    ::testing::Values(
        DialogCase{"SbPro220Irq5Dma1", "3251", {2, 2, 5, 1}},
        // The GUS needs only its port: IRQ and DMA keep their values from load.
        DialogCase{"GusAt240", "14", {0, 4, 7, 1}},
        DialogCase{"PortFIsDigit15", "7F93", {6, 15, 9, 3}},
        // Upper case only: 'a' is not a port digit.
        DialogCase{"LowerCasePort", "2a", {0xFF, 2, 7, 1}},
        // "1" then "0" is IRQ 1 and DMA 0, never IRQ 10.
        DialogCase{"IrqOneThenZero", "2210", {1, 2, 1, 0}},
        DialogCase{"NoSound", "8", {0xFF, 2, 7, 1}},
        DialogCase{"Nine", "9", {0xFF, 2, 7, 1}},
        DialogCase{"Letter", "b", {0xFF, 2, 7, 1}},
        DialogCase{"Enter", "\r", {0xFF, 2, 7, 1}},
        // The first invalid answer ends the dialog, keeping what was stored.
        DialogCase{"BadIrqKeepsPort", "63x", {0xFF, 3, 7, 1}},
        DialogCase{"BadDmaKeepsIrq", "635x", {0xFF, 3, 5, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dialog, ShowsTheWholeExampleOnTheConsole) {
  platform::PcOptions o;
  o.command_tail = " /c";
  ShellRig rig(o);
  rig.type("3251");
  rig.shell().read_command_line();
  const int winner = rig.find_row("and the winner is 3");
  ASSERT_GE(winner, 9);
  EXPECT_EQ(rig.row_text(winner - 1), "");
  EXPECT_EQ(rig.row_text(winner - 9), "1) Gravis Ultrasound");
  EXPECT_EQ(rig.row_text(winner - 2), "8) No Sound");
  EXPECT_EQ(rig.row_text(winner), "and the winner is 3");
  // The port answer lands on the "?".
  EXPECT_EQ(rig.row_text(winner + 1), "i think it sticks in port 220h");
  EXPECT_EQ(rig.row_text(winner + 2), "responds to irq 5");
  EXPECT_EQ(rig.row_text(winner + 3), "and is feeded with dma channel 1");
}

}  // namespace
}  // namespace kelvo
