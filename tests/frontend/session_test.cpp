// Host options reach the parts they set: the PC's boot, the program's
// settings, the key script.
#include "frontend/session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "program/memory_map.h"

namespace kelvo::frontend {
namespace {

std::string write_file(const std::string& name, std::size_t bytes) {
  std::string path = std::string(KELVO_BINARY_DIR) + "/" + name;
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < bytes; ++i) out.put(char(i * 7));
  return path;
}

Options parse(std::vector<std::string_view> args) {
  ParseResult r = parse_options(args);
  EXPECT_TRUE(r.ok()) << r.error;
  return r.options;
}

TEST(Session, OptionsReachThePcAndTheProgram) {
  std::string module = write_file("session_test_module.kmi", 1000);
  HostInputs in = load_inputs(parse({"--scroll-lock", "--clock", "23:59:58", "--key", "0x1234", "--sound",
                                     "pas16", "--module", module, "--script", "f1 wait:3", "x/cy", "/C"}),
                              platform::Clock::Mode::Virtual);
  EXPECT_TRUE(in.pc.scroll_lock);
  EXPECT_EQ(in.pc.clock_hms, (std::array<int, 3>{23, 59, 58}));
  EXPECT_EQ(in.pc.command_tail, " x/cy /C");
  EXPECT_EQ(in.pc.command_line, "kelvo17 x/cy /C");
  EXPECT_EQ(in.pc.sound.card, platform::CardKind::Pas16);
  EXPECT_EQ(in.program.archive_key, 0x1234);
  ASSERT_EQ(in.program.module_image.size(), 1000u);
  EXPECT_EQ(in.program.module_image[999], std::uint8_t(999 * 7));
  ASSERT_EQ(in.script.size(), 2u);
  EXPECT_EQ(in.script[0].key, platform::Key::F1);
}

TEST(Session, DefaultsLeaveTheProgramItsOwn) {
  HostInputs in = load_inputs(parse({}), platform::Clock::Mode::Virtual);
  EXPECT_EQ(in.program.archive_key, ProgramOptions{}.archive_key);
  EXPECT_TRUE(in.program.module_image.empty());
  EXPECT_FALSE(in.pc.clock_hms);
  EXPECT_EQ(in.pc.command_tail, "");
}

TEST(Session, AModuleLargerThanTheMachineHoldsIsRefused) {
  std::string module = write_file("session_test_big.kmi", memory_map::kModuleMaxBytes + 1);
  EXPECT_THROW(load_inputs(parse({"--module", module}), platform::Clock::Mode::Virtual), InputError);
  std::string fits = write_file("session_test_fits.kmi", memory_map::kModuleMaxBytes);
  EXPECT_EQ(
      load_inputs(parse({"--module", fits}), platform::Clock::Mode::Virtual).program.module_image.size(),
      memory_map::kModuleMaxBytes);
}

TEST(Session, FrameLimitStopsAtTheRetracePastIt) {
  FrameLimit limit(3);
  for (int i = 0; i < 3; ++i) limit.on_retrace();
  EXPECT_EQ(limit.frames(), 3u);
  try {
    limit.on_retrace();
    FAIL() << "no stop";
  } catch (const platform::RunAborted& e) {
    EXPECT_EQ(e.message, "kelvo: no exit after 3 frames");
    EXPECT_EQ(e.status, kStatusRunAborted);
  }
  FrameLimit none(std::nullopt);
  for (int i = 0; i < 1000; ++i) none.on_retrace();
  EXPECT_EQ(none.frames(), 1000u);
}

TEST(Session, VirtualTimeLimitStopsARunWhoseRetracesStopComing) {
  // A machine with nothing but the limit: time passes, no retrace ever comes.
  platform::Machine machine;
  std::optional<std::string> stopped;
  {
    VirtualTimeLimit limit(machine, 600);  // 600 frames: 10 s at 60 Hz, and a minute more
    EXPECT_EQ(limit.seconds(), 70u);
    machine.idle_until(69 * platform::kPicosPerSecond);  // not yet
    try {
      machine.idle_until(71 * platform::kPicosPerSecond);
    } catch (const platform::RunAborted& e) {
      stopped = e.message;
      EXPECT_EQ(e.status, kStatusRunAborted);
    }
  }
  EXPECT_EQ(stopped, "kelvo: no exit after 70 virtual seconds");
  // Gone with its owner: the machine runs on without it.
  machine.idle_until(200 * platform::kPicosPerSecond);
  VirtualTimeLimit none(machine, std::nullopt);
  machine.idle_until(100000 * platform::kPicosPerSecond);
}

}  // namespace
}  // namespace kelvo::frontend
