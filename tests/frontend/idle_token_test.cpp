// The key script's `idle`: it lets the reader finish what a key started
// (fades, slides, loads, a picture view's fade) and no more, so the keys that
// follow are never typed into a fade and lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/headless.h"
#include "tests/support/issue_builders.h"
#include "tests/support/temp_dir.h"

namespace kelvo::frontend {
namespace {

constexpr std::size_t kRowBytes = 160;
constexpr int kPageRows = 26;     // title bar and page; the clock below changes by itself
constexpr int kCellHeight = 16;

struct RunResult {
  int status = -1;
  std::string err;
  MemoryOutput out;
};

class IdleToken : public testing::Test {
 protected:
  IdleToken() {
    // Two articles of 2 and 3 pages; odd pages name a picture (whose record
    // the reader rejects, so the view shows black and waits for its key).
    auto bytes = fixture::numbered_issue({2, 3}).build();
    dir_.write("issue.exe", std::string(bytes.begin(), bytes.end()));
  }

  RunResult run(const std::string& script) {
    const std::string issue = (dir_ / "issue.exe").string();
    std::vector<std::string_view> args{"--headless", "--magazine", issue,  "--max-frames",
                                       "20000",      "--script",   script};
    ParseResult p = parse_options(args);
    EXPECT_TRUE(p.ok()) << p.error;
    RunResult r;
    std::ostringstream err;
    r.status = run_headless(p.options, err, &r.out);
    r.err = err.str();
    return r;
  }

  toolkit::testing::TempDir dir_;
};

// The rows above the clock, as text memory holds them.
std::vector<std::uint8_t> page_rows(const std::vector<std::uint8_t>& text) {
  return {text.begin(), text.begin() + std::min(text.size(), kPageRows * kRowBytes)};
}

// The pixels above the clock (all of a picture's frame, which has no clock).
std::vector<std::uint32_t> page_pixels(const platform::Frame& f) {
  const int rows = f.height == 480 && f.width == 640 ? std::min(f.height, kPageRows * kCellHeight) : f.height;
  return {f.pixels.begin(), f.pixels.begin() + std::ptrdiff_t(rows) * f.width};
}

struct ActionCase {
  const char* name;
  const char* keys;  // what is typed, each key after an idle
};

class AfterEachAction : public IdleToken, public testing::WithParamInterface<ActionCase> {};

// At the moment `idle` lets the script go on, the screen is what it is long
// after: the action's fade or slide has ended.
TEST_P(AfterEachAction, IdleEndsWhereTheScreenHasSettled) {
  const std::string keys = GetParam().keys;
  // A picture takes the first Esc; the reader the second.
  RunResult at_idle = run("idle " + keys + " idle text:t shot:s wait:400 text:later shot:later esc idle esc");
  ASSERT_EQ(at_idle.status, 0) << at_idle.err;
  EXPECT_EQ(page_rows(at_idle.out.texts.at("t")), page_rows(at_idle.out.texts.at("later")));
  const platform::Frame& shot = at_idle.out.shots.at("s");
  const platform::Frame& later = at_idle.out.shots.at("later");
  ASSERT_EQ(shot.width, later.width);
  ASSERT_EQ(shot.height, later.height);
  EXPECT_TRUE(page_pixels(shot) == page_pixels(later)) << "the frame still changed after idle";
}

INSTANTIATE_TEST_SUITE_P(Actions, AfterEachAction,
                         testing::Values(ActionCase{"StartUp", ""}, ActionCase{"MenuDown", "down"},
                                         ActionCase{"OpenArticle", "down idle enter"},
                                         ActionCase{"NextPage", "right"}, ActionCase{"PageKey", "f2"},
                                         ActionCase{"PictureView", "space"},
                                         ActionCase{"BackFromPicture", "space idle a"},
                                         ActionCase{"Mute", "numlock"}),
                         [](const testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

// Keys typed right after a picture's view closes fall into the fade back to
// the text and are lost, as they were under DOS; after `idle` they all land.
TEST_F(IdleToken, NoKeyIsLostInTheFadeFromPictureToText) {
  RunResult guessed = run("idle space idle a down enter wait:300 text:t esc");
  RunResult idled = run("idle space idle a idle down idle enter idle text:t esc");
  ASSERT_EQ(guessed.status, 0) << guessed.err;
  ASSERT_EQ(idled.status, 0) << idled.err;
  // Row 1 is the page's first row: the character tells entry and page.
  EXPECT_EQ(guessed.out.texts.at("t")[kRowBytes], fixture::page_mark(0, 1)) << "keys in the fade were kept";
  EXPECT_EQ(idled.out.texts.at("t")[kRowBytes], fixture::page_mark(1, 1));
}

TEST_F(IdleToken, ReachesEveryPageItNames) {
  RunResult r = run("idle right idle text:p2 idle down idle enter idle text:e1p1 f3 idle text:e1p3 left idle text:e1p2 esc");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.texts.at("p2")[kRowBytes], fixture::page_mark(0, 2));
  EXPECT_EQ(r.out.texts.at("e1p1")[kRowBytes], fixture::page_mark(1, 1));
  EXPECT_EQ(r.out.texts.at("e1p3")[kRowBytes], fixture::page_mark(1, 3));
  EXPECT_EQ(r.out.texts.at("e1p2")[kRowBytes], fixture::page_mark(1, 2));
}

// An idle reader is not waited on: a second idle runs in the same retrace,
// so a script of idles keeps the frames of the one without them.
TEST_F(IdleToken, TakesNoFrameWhenTheReaderIsAlreadyIdle) {
  RunResult once = run("idle shot:a wait:1 shot:b esc");
  RunResult thrice = run("idle idle idle shot:a wait:1 shot:b esc");
  ASSERT_EQ(once.status, 0) << once.err;
  ASSERT_EQ(thrice.status, 0) << thrice.err;
  EXPECT_TRUE(once.out.shots.at("a").pixels == thrice.out.shots.at("a").pixels);
  EXPECT_TRUE(once.out.shots.at("b").pixels == thrice.out.shots.at("b").pixels);
}

// A reader that never comes back to its loop (no magazine: it leaves) is
// not waited for past the run's end.
TEST_F(IdleToken, ARunEndsWhileAnIdleWaits) {
  std::ostringstream err;
  const std::string missing = (dir_ / "missing.exe").string();
  ParseResult p =
      parse_options(std::vector<std::string_view>{"--headless", "--magazine", missing, "--script", "idle esc"});
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(run_headless(p.options, err), kStatusArchiveFailure);
}

}  // namespace
}  // namespace kelvo::frontend
