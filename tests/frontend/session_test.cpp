// Host options reach the parts they set: the PC's boot, the program's
// settings, the key script.
#include "frontend/session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "program/memory_map.h"
#include "tests/support/module_builder.h"

namespace kelvo::frontend {
namespace {

// A small module image padded with zeros to `bytes`.
std::vector<std::uint8_t> module_bytes(std::size_t bytes) {
  test::TestInstrument instrument;
  instrument.sample = {0x80, 0x90};
  std::vector<std::uint8_t> image = test::TestModule::single({{0, 0x80, 0}, {0, 60, 64}}, {instrument}).build();
  // Taking the larger of the two sizes never cuts the built image, so module_bytes(0) returns it
  // unpadded, while module_bytes(1000) fills the tail up to byte 1000 with zeros.
  image.resize(std::max(bytes, image.size()), 0);
  return image;
}

std::string write_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  // Each test passes its own file name, so tests sharing the build directory do not overwrite each
  // other's files.
  std::string path = std::string(KELVO_BINARY_DIR) + "/" + name;
  // The stream is a temporary, so it is closed and flushed at the end of this statement, before
  // the path is handed back for loading.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

Options parse(std::vector<std::string_view> args) {
  // A failed parse is reported but not fatal: the caller still gets the options the parser
  // returned.
  ParseResult r = parse_options(args);
  EXPECT_TRUE(r.ok()) << r.error;
  return r.options;
}

TEST(Session, OptionsReachThePcAndTheProgram) {
  const std::vector<std::uint8_t> image = module_bytes(1000);
  std::string module = write_bytes("session_test_module.kmi", image);
  HostInputs in = load_inputs(parse({"--scroll-lock", "--clock", "23:59:58", "--still-clock", "--key", "0x1234", "--sound",
                                     "pas16", "--module", module, "--script", "f1 wait:3", "x/cy", "/C"}),
                              platform::Clock::Mode::Virtual);
  EXPECT_TRUE(in.pc.scroll_lock);
  EXPECT_EQ(in.pc.clock_hms, (std::array<int, 3>{23, 59, 58}));
  EXPECT_TRUE(in.pc.clock_still);
  // The two trailing arguments become the command tail, joined by a space and led by one; the full
  // command line puts the program name in front of the same words.
  EXPECT_EQ(in.pc.command_tail, " x/cy /C");
  EXPECT_EQ(in.pc.command_line, "kelvo17 x/cy /C");
  EXPECT_EQ(in.pc.sound.card, platform::CardKind::Pas16);
  EXPECT_EQ(in.program.archive_key, 0x1234);
  EXPECT_EQ(in.program.module_image, image);
  // "f1 wait:3" parses to two steps, the F1 key first.
  ASSERT_EQ(in.script.size(), 2u);
  EXPECT_EQ(in.script[0].key, platform::Key::F1);
}

TEST(Session, DefaultsLeaveTheProgramItsOwn) {
  HostInputs in = load_inputs(parse({}), platform::Clock::Mode::Virtual);
  EXPECT_EQ(in.program.archive_key, ProgramOptions{}.archive_key);
  EXPECT_TRUE(in.program.module_image.empty());
  // An empty clock_hms means no start time was given.
  EXPECT_FALSE(in.pc.clock_hms);
  EXPECT_FALSE(in.pc.clock_still);
  EXPECT_EQ(in.pc.command_tail, "");
}

TEST(Session, AModuleLargerThanTheMachineHoldsIsRefused) {
  // The limit is inclusive: one byte over kModuleMaxBytes throws InputError, while exactly
  // kModuleMaxBytes loads with its full size.
  std::string module = write_bytes("session_test_big.kmi", module_bytes(memory_map::kModuleMaxBytes + 1));
  EXPECT_THROW(load_inputs(parse({"--module", module}), platform::Clock::Mode::Virtual), InputError);
  std::string fits = write_bytes("session_test_fits.kmi", module_bytes(memory_map::kModuleMaxBytes));
  EXPECT_EQ(
      load_inputs(parse({"--module", fits}), platform::Clock::Mode::Virtual).program.module_image.size(),
      memory_map::kModuleMaxBytes);
}

// Anything that is not a module image stops the run with a reason, instead
// of playing as silence or noise.
TEST(Session, AFileThatIsNoModuleImageIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string reason;
  };
  // A ProTracker file: the "M.K." signature at offset 1080, then one pattern of 64 rows, four
  // channels and four bytes per note after the 1084-byte header.
  std::vector<std::uint8_t> mod(1084 + 64 * 4 * 4, 0);
  std::copy_n("M.K.", 4, mod.begin() + 1080);
  const std::string text = "This is a text file, not a song.\nIt has two lines of prose, long enough for a header.\n";
  std::vector<std::uint8_t> kind_zero = module_bytes(0);
  // Zeroing the first byte of a valid image gives the "kind 0" refusal.
  kind_zero[0] = 0;
  std::vector<std::uint8_t> positions_outside = module_bytes(0);
  positions_outside[0x42] = 0xFF;  // the position table's segment word
  for (const Case& c : {Case{"protracker", mod, "ProTracker"},
                        Case{"text", std::vector<std::uint8_t>(text.begin(), text.end()), "channel count"},
                        Case{"short", std::vector<std::uint8_t>(40, 1), "shorter than a module header"},
                        Case{"kind_zero", kind_zero, "kind 0"},
                        Case{"positions_outside", positions_outside, "position table"}}) {
    // Every case gets its own file, and that path must appear in the error message.
    const std::string path = write_bytes(std::string("session_test_") + c.name + ".bin", c.bytes);
    try {
      load_inputs(parse({"--module", path}), platform::Clock::Mode::Virtual);
      // Reaching this line means load_inputs returned normally, so the case counts as a failure.
      ADD_FAILURE() << c.name << " accepted";
    } catch (const InputError& e) {
      // The message must carry both the specific reason and the file's path, so a user can tell
      // which file failed and why.
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(Session, FrameLimitStopsAtTheRetracePastIt) {
  // With a limit of 3, the first three retraces pass and the fourth throws RunAborted.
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
  // With no limit, retraces are only counted and never stop the run.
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
      // The limit is crossed inside idle_until, at the 70-second mark, so RunAborted is thrown
      // from within the machine's run.
      machine.idle_until(71 * platform::kPicosPerSecond);
    } catch (const platform::RunAborted& e) {
      stopped = e.message;
      EXPECT_EQ(e.status, kStatusRunAborted);
    }
  }
  // Leaving the scope destroyed the limit, and the stop message names the 70 seconds worked out
  // from 600 frames.
  EXPECT_EQ(stopped, "kelvo: no exit after 70 virtual seconds");
  // Gone with its owner: the machine runs on without it.
  machine.idle_until(200 * platform::kPicosPerSecond);
  VirtualTimeLimit none(machine, std::nullopt);
  // A limit built with nullopt never fires, even after 100000 virtual seconds.
  machine.idle_until(100000 * platform::kPicosPerSecond);
}

}  // namespace
}  // namespace kelvo::frontend
