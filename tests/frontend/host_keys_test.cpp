// The host's key combinations: which keys it takes, and that every key the
// reader uses (every plain F key, Enter, Esc) still reaches the machine.
#include "frontend/host_keys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace kelvo::frontend {
namespace {

// One row of the combination table: the key's USB usage, whether Ctrl and Alt are held, and the
// action the host must report. The name becomes the test's suffix.
struct ComboCase {
  const char* name;
  int usage;
  bool ctrl, alt;
  HostAction action;
};

class HostCombo : public testing::TestWithParam<ComboCase> {};

TEST_P(HostCombo, TakenByTheHostOrPassedToTheMachine) {
  const ComboCase& c = GetParam();
  // Each row checks host_action alone. CtrlAltF5 and CtrlAltEnter expect None, so a held modifier
  // beyond the combination's own cancels it rather than being ignored.
  EXPECT_EQ(host_action(c.usage, c.ctrl, c.alt), c.action);
}

// USB usages: Enter 40, Esc 41, F1..F12 58..69, keypad Enter 88.
INSTANTIATE_TEST_SUITE_P(
    Keys, HostCombo,
    testing::Values(ComboCase{"AltEnter", 40, false, true, HostAction::ToggleFullscreen},
                    ComboCase{"AltKeypadEnter", 88, false, true, HostAction::ToggleFullscreen},
                    ComboCase{"CtrlF5", 62, true, false, HostAction::SaveScreenshot},
                    ComboCase{"CtrlF6", 63, true, false, HostAction::ToggleRecording},
                    ComboCase{"PlainEnter", 40, false, false, HostAction::None},
                    ComboCase{"PlainF6", 63, false, false, HostAction::None},
                    ComboCase{"PlainF5", 62, false, false, HostAction::None},
                    ComboCase{"AltF5", 62, false, true, HostAction::None},
                    ComboCase{"CtrlAltF5", 62, true, true, HostAction::None},
                    ComboCase{"CtrlAltEnter", 40, true, true, HostAction::None},
                    ComboCase{"CtrlEsc", 41, true, false, HostAction::None}),
    [](const testing::TestParamInfo<ComboCase>& info) { return std::string(info.param.name); });

TEST(HostKeys, NoPlainKeyIsTheHosts) {
  // Every usage from 4 to 231 with neither Ctrl nor Alt must pass to the machine. The message
  // names the usage that failed.
  for (int usage = 4; usage <= 231; ++usage)
    EXPECT_EQ(host_action(usage, false, false), HostAction::None) << "usage " << usage;
}

TEST(HostKeys, FilesTakeTheFirstFreeNumberOfTheirKind) {
  toolkit::testing::TempDir dir;
  // The directory starts empty, so the first number is 0001.
  EXPECT_EQ(next_free_path(dir.path(), "png"), dir / "kelvo-0001.png");
  dir.write("kelvo-0001.png", "x");
  dir.write("kelvo-0003.png", "x");
  // The lowest unused number is taken, not one past the highest: with 0001 and 0003 present the
  // answer is 0002.
  EXPECT_EQ(next_free_path(dir.path(), "png"), dir / "kelvo-0002.png");
  // Numbers are counted per extension, so the png files leave mkv at 0001.
  EXPECT_EQ(next_free_path(dir.path(), "mkv"), dir / "kelvo-0001.mkv");
}

}  // namespace
}  // namespace kelvo::frontend
