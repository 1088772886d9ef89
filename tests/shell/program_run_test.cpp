// Whole runs of the program from the DOS prompt back to it, in virtual time.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/shell/shell_fixture.h"

namespace kelvo {
namespace {

using platform::FarPtr;
using testing::ShellRig;

std::string empty_directory() {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("kelvo-shell-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  return dir.string();
}

platform::PcOptions no_magazine(bool scroll_lock, platform::CardKind card) {
  platform::PcOptions o;
  o.host_dir = empty_directory();
  o.scroll_lock = scroll_lock;
  o.sound = platform::default_sound_options(card);
  return o;
}

struct RunCase {
  const char* name;
  bool scroll_lock;
  platform::CardKind card;
};

class FailedArchive : public ::testing::TestWithParam<RunCase> {};

// Without "kelvo17.exe" the frame comes up and goes down again, and the
// program leaves everything as it found it, returning 0 to DOS as after Esc
// (the host, not the program, turns the failure into a status).
TEST_P(FailedArchive, ReturnsZeroToDosAndRestoresTheMachine) {
  ShellRig rig(no_magazine(GetParam().scroll_lock, GetParam().card));
  auto& m = rig.m();
  const FarPtr timer = m.get_vector(0x08), keyboard = m.get_vector(0x09), divide = m.get_vector(0x00);
  const int status = rig.program->run();
  EXPECT_EQ(status, 0);
  ASSERT_NE(rig.program->content.archive_failure(), ArchiveFailure::None);
  EXPECT_TRUE(m.get_vector(0x08) == timer);
  EXPECT_TRUE(m.get_vector(0x09) == keyboard);
  EXPECT_TRUE(m.get_vector(0x00) == divide);
  EXPECT_EQ(m.read8(FarPtr{0x49, 0x40}), 3) << "back in the video mode found at start";
  EXPECT_EQ(m.read16(FarPtr{0x1A, 0x40}), m.read16(FarPtr{0x1C, 0x40})) << "BIOS keyboard buffer empty";
  EXPECT_EQ(rig.shell().frame_work_on, 1);
  if (GetParam().card != platform::CardKind::None) {
    EXPECT_EQ(rig.program->music.music_volume, 0) << "the music fell silent before it stopped";
    EXPECT_EQ(rig.pc->pit.divisor(), 0xFFFFu);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, FailedArchive,
                         ::testing::Values(RunCase{"Sb16", false, platform::CardKind::Sb16},
                                           RunCase{"NoSound", false, platform::CardKind::None},
                                           RunCase{"ScrollLockSb16", true, platform::CardKind::Sb16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScrollLock, SkipsEveryFadeAndWait) {
  ShellRig slow(no_magazine(false, platform::CardKind::None));
  ShellRig fast(no_magazine(true, platform::CardKind::None));
  slow.program->run();
  fast.program->run();
  EXPECT_EQ(fast.shell().fade_mode, kFadeModeNo);
  // Both pause 64 retraces for the hint; the fades (3 x 48 frames), the
  // 10-frame pause and the last 16 frames happen only in the slow run.
  const double slow_s = double(slow.m().now()) / double(platform::kPicosPerSecond);
  const double fast_s = double(fast.m().now()) / double(platform::kPicosPerSecond);
  EXPECT_GT(slow_s - fast_s, 2.5) << slow_s << " " << fast_s;
  EXPECT_LT(fast_s, 1.2) << fast_s;
  EXPECT_GT(slow_s, 3.0) << slow_s;
}

}  // namespace
}  // namespace kelvo
