// A key script's tokens reach the machine one per retrace, waits take
// exactly their frames, and dumps hold what the VGA shows at that retrace.
#include "frontend/script_player.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvo::frontend {
namespace {

// Bytes the keyboard holds for the program: the one in its output buffer and
// those queued behind it.
std::size_t keyboard_bytes(platform::PC& pc) {
  return pc.keyboard.queued_bytes() + (pc.keyboard.output_full() ? 1 : 0);
}

struct Fixture {
  platform::PC pc;
  MemoryOutput out;
};

TEST(ScriptPlayer, OneTokenPerRetraceAndWaitTakesItsFrames) {
  Fixture f;
  ScriptPlayer player(f.pc, parse_key_script("text:a wait:3 text:b wait:0 shot:c esc"), f.out);

  player.on_retrace();  // retrace 1: text:a
  EXPECT_EQ(f.out.texts.count("a"), 1u);
  for (int r = 2; r <= 4; ++r) {  // retraces 2-4: wait:3
    player.on_retrace();
    EXPECT_EQ(f.out.texts.count("b"), 0u) << "retrace " << r;
  }
  player.on_retrace();  // retrace 5: text:b
  EXPECT_EQ(f.out.texts.count("b"), 1u);
  EXPECT_EQ(f.out.shots.count("c"), 0u);
  player.on_retrace();  // retrace 6: wait:0 takes none, so shot:c runs now
  EXPECT_EQ(f.out.shots.count("c"), 1u);
  EXPECT_EQ(keyboard_bytes(f.pc), 0u);
  EXPECT_FALSE(player.finished());
  player.on_retrace();  // retrace 7: esc
  EXPECT_TRUE(player.finished());
  player.on_retrace();  // nothing left: nothing happens
  EXPECT_EQ(f.out.texts.size(), 2u);
  EXPECT_EQ(f.out.shots.size(), 1u);
}

// idle holds the script until the reader says it is idle, then takes no
// retrace of its own; the question is asked at every retrace, waiting or not.
TEST(ScriptPlayer, IdleWaitsForTheReaderAndThenTakesNoRetrace) {
  Fixture f;
  std::vector<bool> answers{false, false, true, false, true};
  std::size_t asked = 0;
  ScriptPlayer player(f.pc, parse_key_script("wait:1 idle text:a idle text:b"), f.out,
                      [&] { return answers.at(asked++); });
  player.on_retrace();  // retrace 1: wait:1 (asked, not idle)
  player.on_retrace();  // retrace 2: idle, not idle yet
  EXPECT_EQ(f.out.texts.count("a"), 0u);
  player.on_retrace();  // retrace 3: idle now, so text:a runs in this retrace
  EXPECT_EQ(f.out.texts.count("a"), 1u);
  player.on_retrace();  // retrace 4: idle, not idle
  EXPECT_EQ(f.out.texts.count("b"), 0u);
  player.on_retrace();  // retrace 5: idle, then text:b
  EXPECT_EQ(f.out.texts.count("b"), 1u);
  EXPECT_TRUE(player.finished());
  EXPECT_EQ(asked, 5u);
}

TEST(ScriptPlayer, WithoutAnIdleQueryIdleNeverEnds) {
  Fixture f;
  ScriptPlayer player(f.pc, parse_key_script("idle text:a"), f.out);
  for (int r = 0; r < 100; ++r) player.on_retrace();
  EXPECT_EQ(f.out.texts.count("a"), 0u);
  EXPECT_FALSE(player.finished());
}

TEST(ScriptPlayer, KeyTokenSendsMakeAndBreakAsTheKeyboardWould) {
  struct Case {
    const char* token;
    std::size_t bytes;
  };
  // A plain key: make, break. A grey key: E0h before each. Pause: its six
  // bytes on press, nothing on release.
  for (Case c : {Case{"esc", 2}, Case{"0x1c", 2}, Case{"up", 4}, Case{"pause", 6}}) {
    Fixture f;
    ScriptPlayer player(f.pc, parse_key_script(c.token), f.out);
    player.on_retrace();
    EXPECT_EQ(keyboard_bytes(f.pc), c.bytes) << c.token;
  }
}

TEST(ScriptPlayer, DumpsAreWhatTheVgaShowsNow) {
  Fixture f;
  ScriptPlayer player(f.pc, parse_key_script("text:t shot:s"), f.out);
  player.on_retrace();
  player.on_retrace();
  const auto page = f.pc.vga.text_page();
  ASSERT_EQ(f.out.texts.at("t").size(), page.size());
  EXPECT_TRUE(std::equal(page.begin(), page.end(), f.out.texts.at("t").begin()));
  // The PC boots to the DOS prompt in mode 3: 720x400 at 70 Hz.
  const platform::Frame& shot = f.out.shots.at("s");
  EXPECT_EQ(shot.width, 720);
  EXPECT_EQ(shot.height, 400);
  EXPECT_EQ(shot.pixels.size(), 720u * 400u);
}

}  // namespace
}  // namespace kelvo::frontend
