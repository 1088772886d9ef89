// The whole reader run headless, in-process: what the DOS screen shows at a
// script's dumps, how runs end, and that a script gives the same dumps on
// every run.
#include "frontend/headless.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/frame_fit.h"

namespace kelvo::frontend {
namespace {

// A smallest readable issue: a 28-byte MZ image, a directory of one entry,
// one page record with nothing packed (a blank page).
// Each test has its own copy: CTest runs the tests in parallel processes.
std::string write_tiny_issue() {
  // Builds the image byte by byte in a zeroed 28-byte MZ header; with one page of which 28 bytes
  // are used, the load image is exactly those 28 bytes, so the directory length follows at offset
  // 28.
  std::vector<std::uint8_t> f(28, 0);
  f[0] = 'M';
  f[1] = 'Z';
  f[2] = 28;        // bytes in the last page
  f[4] = 1;         // pages: the image is 28 bytes
  f.push_back(64);  // directory length D
  f.push_back(0);
  std::vector<std::uint8_t> entry(64, 0);
  std::string title = "Fixture";
  std::copy(title.begin(), title.end(), entry.begin());
  // 66 counts from the end of the 28-byte image: the 2 bytes of directory length plus the 64-byte
  // entry, so the page record starts at offset 94 of the file.
  entry[54] = 66;  // data offset: right behind the directory
  entry[62] = 1;   // one page
  f.insert(f.end(), entry.begin(), entry.end());
  f.insert(f.end(), 6, 0);  // packed length 0, no picture
  // The test's own name keeps the path apart from the paths of tests running at the same time in
  // other processes.
  std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');  // parameterised names hold a slash
  std::string path = std::string(KELVO_BINARY_DIR) + "/frontend_issue_" + name + ".exe";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
  return path;
}

struct RunResult {
  int status = -1;
  std::string err;
  MemoryOutput out;
};

// Runs the reader in this process, with errors gathered in a string and every text: and shot: dump
// kept in a MemoryOutput rather than written to disk; status stays -1 only if run_headless is
// never reached.
RunResult run(std::vector<std::string_view> args) {
  ParseResult p = parse_options(args);
  EXPECT_TRUE(p.ok()) << p.error;
  // A failed parse is reported but still run, so the case's own status and message are also
  // checked.
  RunResult r;
  std::ostringstream err;
  r.status = run_headless(p.options, err, &r.out);
  r.err = err.str();
  return r;
}

// The characters of one text row of a dump (80 cells), trailing blanks cut.
std::string row_text(const std::vector<std::uint8_t>& page, int row) {
  std::string s;
  for (int col = 0; col < 80; ++col) {
    std::size_t at = std::size_t(row) * 160 + std::size_t(col) * 2;
    s += at < page.size() && page[at] != 0 ? char(page[at]) : ' ';
  }
  // On a wholly blank row find_last_not_of gives npos, npos + 1 wraps to 0, and the row is "".
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Returns the first of the 30 rows (4800 bytes) that holds the text anywhere in it, or -1 when
// none does.
int find_row(const std::vector<std::uint8_t>& page, std::string_view text) {
  for (int row = 0; row < 30; ++row)
    if (row_text(page, row).find(text) != std::string::npos) return row;
  return -1;
}

// Each test writes its own issue when the fixture is built, before the test body runs.
class Headless : public testing::Test {
 protected:
  std::string issue = write_tiny_issue();
};

TEST_F(Headless, ShowsTheHintOnTheDosScreenThenLeavesOnEsc) {
  // Five frames to reach the DOS prompt, the dump, then time for the run to go on before Esc
  // leaves it.
  RunResult r = run({"--headless", "--magazine", issue, "--script", "wait:5 text:t.bin wait:100 esc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto& page = r.out.texts.at("t.bin");
  // 30 rows of 160 bytes.
  ASSERT_EQ(page.size(), 4800u);
  int prompt = find_row(page, "kelvo17");
  int hint = find_row(page, "use /c if some (sound)problems occur !");
  ASSERT_GE(prompt, 0);
  // The hint begins with a line feed: it stands on the line below the prompt.
  EXPECT_EQ(hint, prompt + 1);
}

TEST_F(Headless, SoundDialogUpToItsLastPrompt) {
  // The answers 3, 2 and 5 are typed before the dump and 1 after it, so the dump shows the dialog
  // waiting for its last answer.
  RunResult r =
      run({"--headless", "--magazine", issue, "--script", "3 2 5 wait:2 text:t.bin 1 wait:100 esc", "/c"});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto& page = r.out.texts.at("t.bin");
  int winner = find_row(page, "and the winner is 3");
  ASSERT_GE(winner, 0);
  // The eight choices fill the rows from winner - 9 to winner - 2, with a blank row above them.
  EXPECT_EQ(row_text(page, winner - 10), "");
  EXPECT_EQ(row_text(page, winner - 9), "1) Gravis Ultrasound");
  EXPECT_EQ(row_text(page, winner - 2), "8) No Sound");
  EXPECT_EQ(row_text(page, winner + 1), "i think it sticks in port 220h");
  EXPECT_EQ(row_text(page, winner + 2), "responds to irq 5");
  // The DMA answer comes after the dump: the prompt stands alone.
  EXPECT_EQ(row_text(page, winner + 3), "and is feeded with dma channel");
  // The answer 1 is typed after the dump, so no row of the dump may hold it yet.
  EXPECT_EQ(find_row(page, "channel 1"), -1);
}

TEST_F(Headless, SameScriptTwiceGivesIdenticalDumps) {
  // Dumps on the DOS screen, during the fade to black, on the frame, and
  // after a key; no --clock, so the headless run's own fixed clock counts too.
  std::vector<std::string_view> args{"--headless", "--magazine", issue, "--script",
                                     "wait:3 text:a shot:a wait:90 shot:b wait:200 text:c shot:c down "
                                     "wait:20 text:d shot:d esc"};
  RunResult first = run(args);
  RunResult second = run(args);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  ASSERT_EQ(first.out.texts.size(), 3u);
  ASSERT_EQ(first.out.shots.size(), 4u);
  // Every byte of every text page and every pixel of every shot must match between the two runs.
  EXPECT_EQ(first.out.texts, second.out.texts);
  for (const auto& [name, shot] : first.out.shots) {
    const platform::Frame& other = second.out.shots.at(name);
    EXPECT_EQ(shot.width, other.width) << name;
    EXPECT_EQ(shot.height, other.height) << name;
    EXPECT_TRUE(shot.pixels == other.pixels) << "shot " << name << " differs";
  }
  // The frame is up by then: 80x30 text scanned as 640x480.
  EXPECT_EQ(first.out.shots.at("c").width, 640);
  EXPECT_EQ(first.out.shots.at("c").height, 480);
}

// --aspect: shot: saves the DOS prompt's 720x400 as the 720x540 the monitor
// showed, and the reader's 640x480 frame as it is.
TEST_F(Headless, AspectSavesShotsAtTheirFourThirdsShape) {
  // The prompt is shot at frame 3 and the reader's frame after 300 more, each once with --aspect
  // and once without.
  const char* script = "wait:3 shot:prompt wait:300 shot:frame esc";
  RunResult scanned = run({"--headless", "--magazine", issue, "--script", script});
  RunResult shaped = run({"--headless", "--aspect", "--magazine", issue, "--script", script});
  ASSERT_EQ(scanned.status, 0) << scanned.err;
  ASSERT_EQ(shaped.status, 0) << shaped.err;
  const platform::Frame& prompt = scanned.out.shots.at("prompt");
  const platform::Frame& tall = shaped.out.shots.at("prompt");
  ASSERT_EQ(prompt.width, 720);
  ASSERT_EQ(prompt.height, 400);
  ASSERT_EQ(tall.width, 720);
  ASSERT_EQ(tall.height, 540);
  // The shaped prompt must be exactly the scanned prompt passed through four_thirds_frame, so the
  // run applies the same conversion as frame_fit.
  EXPECT_TRUE(tall.pixels == four_thirds_frame(prompt).pixels);
  // The prompt's text is in there: not all of it one colour.
  EXPECT_NE(std::count(prompt.pixels.begin(), prompt.pixels.end(), prompt.pixels[0]),
            std::ptrdiff_t(prompt.pixels.size()));
  // A 640x480 frame is 4:3 already, so --aspect must leave it alone.
  EXPECT_TRUE(shaped.out.shots.at("frame").pixels == scanned.out.shots.at("frame").pixels);
  EXPECT_EQ(shaped.out.shots.at("frame").height, 480);
}

// The clock's large digits stand in rows 27 and 28 from column 65: with
// --still-clock they show the boot time however many seconds pass, without
// it they move on.
TEST_F(Headless, StillClockShowsItsBootTimeHoweverLongTheWay) {
  // Takes only the character bytes of the clock's 2 rows of 15 cells, 30 bytes in all, so
  // attributes do not take part.
  const auto clock_cells = [](const std::vector<std::uint8_t>& page) {
    std::vector<std::uint8_t> cells;
    for (int row = 27; row <= 28; ++row)
      for (int col = 65; col < 80; ++col) cells.push_back(page.at(std::size_t(row) * 160 + std::size_t(col) * 2));
    return cells;
  };
  // The same run with and without --still-clock: 300 frames apart, the clock must stand in the
  // first and move in the second.
  for (const bool still : {true, false}) {
    std::vector<std::string_view> args{"--headless", "--scroll-lock", "--sound", "none", "--clock", "08:15:30",
                                       "--magazine", issue, "--script", "idle text:early wait:300 text:late esc"};
    if (still) args.push_back("--still-clock");
    RunResult r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto early = clock_cells(r.out.texts.at("early")), late = clock_cells(r.out.texts.at("late"));
    // Both directions are checked, so a clock that never draws or never changes fails the second
    // pass.
    EXPECT_EQ(early == late, still) << (still ? "the still clock moved" : "the running clock stood");
  }
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(Headless, WavOptionRecordsWhatTheCardPlaysTheSameOnEveryRun) {
  std::string wav = std::string(KELVO_BINARY_DIR) + "/frontend_test.wav";
  std::vector<char> runs[2];
  for (auto& bytes : runs) {
    // The file of the last run is removed first, so each read sees only what this run wrote.
    std::remove(wav.c_str());
    RunResult r = run(
        {"--headless", "--magazine", issue, "--sound", "sbpro", "--wav", wav, "--script", "wait:400 esc"});
    ASSERT_EQ(r.status, 0) << r.err;
    bytes = read_file(wav);
  }
  // A WAV header is 44 bytes; anything beyond them is samples.
  ASSERT_GT(runs[0].size(), 44u);
  EXPECT_EQ(std::string(runs[0].begin(), runs[0].begin() + 4), "RIFF");
  // Two runs of one script must give the same file byte for byte.
  EXPECT_TRUE(runs[0] == runs[1]);
  // The music's own format and several seconds of it, not the detection's
  // 48-byte test transfer: 400 frames at 70 Hz are 5.7 s of stereo at 20000 Hz.
  const auto u16 = [&](std::size_t at) {
    return unsigned(std::uint8_t(runs[0][at])) | (unsigned(std::uint8_t(runs[0][at + 1])) << 8);
  };
  // Offset 22 of the header is the channel count.
  EXPECT_EQ(u16(22), 2u) << "stereo";
  // Five seconds at 20000 Hz and two channels of one byte each: 5 * 20000 * 2 = 200000 bytes
  // beyond the header.
  EXPECT_GT(runs[0].size(), 44u + 5u * 20000u * 2u);
  // 8-bit samples are unsigned with silence at 80h; a byte more than 8 away from it counts as
  // sound.
  const auto loud = std::count_if(runs[0].begin() + 44, runs[0].end(),
                                  [](char b) { return std::abs(int(std::uint8_t(b)) - 0x80) > 8; });
  EXPECT_GT(loud, 20000) << "audible music";
}

// The WAV of a run: rate, channels, bits, and how many samples are clearly
// above silence.
struct Recording {
  unsigned rate_hz = 0, channels = 0, bits = 0;
  std::size_t loud = 0;
};

// Adds --headless and a per-test --wav in front of the case's arguments, runs, and reads the
// channel count (offset 22), rate (offsets 24 and 26 as one 32-bit value) and bits (offset 34)
// from the header.
Recording record(std::vector<std::string_view> args) {
  std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');  // parameterised names hold a slash
  const std::string wav = std::string(KELVO_BINARY_DIR) + "/frontend_gus_" + name + ".wav";
  std::remove(wav.c_str());
  args.insert(args.begin(), {"--headless", "--wav", wav});
  RunResult r = run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<char> b = read_file(wav);
  Recording rec;
  // A file shorter than its header gives zeros throughout, so an audible case then fails on its
  // rate.
  if (b.size() < 44) return rec;
  const auto u16 = [&](std::size_t at) { return unsigned(std::uint8_t(b[at])) | (unsigned(std::uint8_t(b[at + 1])) << 8); };
  rec.channels = u16(22);
  rec.rate_hz = u16(24) | (u16(26) << 16);
  rec.bits = u16(34);
  // 16-bit samples are signed around 0 and count as loud past 512; 8-bit ones are unsigned around
  // 80h and count past 2.
  if (rec.bits == 16) {
    for (std::size_t at = 44; at + 1 < b.size(); at += 2)
      if (std::abs(int(std::int16_t(u16(at)))) > 512) ++rec.loud;
  } else {
    for (std::size_t at = 44; at < b.size(); ++at)
      if (std::abs(int(std::uint8_t(b[at])) - 0x80) > 2) ++rec.loud;
  }
  return rec;
}

struct GusRun {
  const char* name;
  std::vector<std::string_view> args;
  bool audible;
  // Unused when the music must not be heard.
  unsigned rate_hz;  // of the recording when audible
};

class HeadlessGus : public testing::TestWithParam<GusRun> {
 protected:
  std::string issue = write_tiny_issue();
};

TEST_P(HeadlessGus, PlaysTheMusicOnlyWhereTheKitFindsTheCard) {
  std::vector<std::string_view> args = GetParam().args;
  args.insert(args.begin(), {"--magazine", issue});
  const Recording rec = record(args);
  if (GetParam().audible) {
    EXPECT_EQ(rec.rate_hz, GetParam().rate_hz);
    EXPECT_GT(rec.loud, 20000u) << "audible music";
  } else {
    EXPECT_EQ(rec.loud, 0u) << "silence";
  }
}

// The rates tell which card played: 44100 in the cases where the GUS is taken, 20000 in the one
// where the SB16 is.
INSTANTIATE_TEST_SUITE_P(
    Machines, HeadlessGus,
    ::testing::Values(
        GusRun{"AutoDetected", {"--sound", "gus", "--script", "wait:300 esc"}, true, 44100},
        GusRun{"DialogGusAtPort4", {"--sound", "gus:240", "--script", "1 4 wait:300 esc", "/c"}, true, 44100},
        GusRun{"DialogGusAtPort3", {"--sound", "gus:240", "--script", "1 3 wait:300 esc", "/c"}, false, 0},
        GusRun{"UltrasndNamingAnotherPort",
               {"--sound", "gus", "--env", "ULTRASND=220,1,1,5,5", "--script", "wait:300 esc"}, false, 0},
        GusRun{"GusTakenBeforeTheSb16", {"--sound", "gus+sb16", "--script", "wait:300 esc"}, true, 44100},
        GusRun{"Sb16WhenUltrasndMissesTheGus",
               {"--sound", "gus+sb16", "--env", "ULTRASND=260", "--script", "wait:300 esc"}, true, 20000}),
    [](const auto& info) { return std::string(info.param.name); });

// Every DSMI card records the music, not its detection's test transfer.
TEST_F(Headless, EveryDsmiCardRecordsTheMusic) {
  // Each card gets its own run; the lower bounds here only require the music's own rate and a
  // stretch of sound, as the detection's short transfer alone would not reach them.
  for (std::string_view card : {"sb", "sbpro", "sb16", "pas", "pasplus", "pas16"}) {
    const Recording rec = record({"--magazine", issue, "--sound", card, "--script", "wait:300 esc"});
    EXPECT_GT(rec.loud, 5000u) << card;
    EXPECT_GT(rec.rate_hz, 10000u) << card;
  }
}

TEST_F(Headless, FrameLimitEndsARunThatDoesNotExit) {
  // The dump after 29 frames falls within the 30-frame limit; the one five frames later does not,
  // so the run stops between them.
  RunResult r = run({"--headless", "--magazine", issue, "--max-frames", "30", "--script",
                     "wait:29 text:last wait:5 text:never"});
  EXPECT_EQ(r.status, kStatusRunAborted);
  EXPECT_EQ(r.err, "kelvo: no exit after 30 frames\n");
  EXPECT_EQ(r.out.texts.count("last"), 1u);
  EXPECT_EQ(r.out.texts.count("never"), 0u);
}

TEST_F(Headless, FailedArchiveStartUpEndsWithStatusOneAndItsCause) {
  std::string missing = std::string(KELVO_BINARY_DIR) + "/no-such-issue.exe";
  // The run fails before any frame, on a magazine that does not exist.
  RunResult r = run({"--headless", "--magazine", missing});
  EXPECT_EQ(r.status, kStatusArchiveFailure);
  ASSERT_TRUE(r.err.starts_with("kelvo: " + missing + ": ")) << r.err;
  // The cause is given in exactly one line, which starts with the magazine's path.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(r.err.ends_with("\n"));
}

TEST_F(Headless, BadInputsStopTheRunBeforeItStarts) {
  struct Case {
    std::vector<std::string_view> args;
    std::string names;
  };
  std::string missing_script = "@" + std::string(KELVO_BINARY_DIR) + "/no-such-script.txt";
  std::string missing_module = std::string(KELVO_BINARY_DIR) + "/no-such-module.kmi";
  std::string bad_wav = std::string(KELVO_BINARY_DIR) + "/no-such-dir/out.wav";
  std::string text_module = std::string(KELVO_BINARY_DIR) + "/frontend_text_module.txt";
  // Text longer than a header, so the module is refused for what it holds and not for being short.
  std::ofstream(text_module) << "Not a song at all, but a few lines of text that are longer than a header.\n"
                                "A reader given this as --module must say so and stop.\n";
  // Tokens count from 1: wait:1, esc, frob, so frob is token 3. Each case must end with the usage
  // status, name its cause, and take no dump at all.
  for (const Case& c : {Case{{"--script", "wait:1 esc frob"}, "token 3 'frob'"},
                        Case{{"--wav", bad_wav}, "no-such-dir/out.wav"},
                        Case{{"--script", missing_script}, "no-such-script.txt"},
                        Case{{"--module", missing_module}, "no-such-module.kmi"},
                        Case{{"--module", text_module}, "not a module image"}}) {
    std::vector<std::string_view> args{"--headless", "--magazine", issue};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run(args);
    EXPECT_EQ(r.status, kStatusUsage) << c.names;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.texts.empty() && r.out.shots.empty());
  }
}

// The WAV file's header agrees with its length and there are samples.
void expect_valid_wav(const std::string& path) {
  const std::vector<char> f = read_file(path);
  ASSERT_GT(f.size(), 44u) << path;
  const auto le32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(f[at])) | std::uint32_t(std::uint8_t(f[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(f[at + 2])) << 16 | std::uint32_t(std::uint8_t(f[at + 3])) << 24;
  };
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
  EXPECT_EQ(le32(4), f.size() - 8);
  EXPECT_EQ(le32(40), f.size() - 44);
}

// Sends the process signals when the script takes its "text:" dump: a
// Ctrl+C at a known frame, without a clock.
class SignalAtDump final : public ScriptOutput {
 public:
  explicit SignalAtDump(std::vector<int> signals) : signals_(std::move(signals)) {}
  void save_text(const std::string&, std::span<const std::uint8_t>) override {
    for (int sig : signals_) std::raise(sig);
  }
  void save_shot(const std::string&, const platform::Frame&) override {}

 private:
  std::vector<int> signals_;
};

struct SignalCase {
  const char* name;
  int sig;
  // When true, the signal is set to be ignored before the run starts.
  bool ignored_at_start;  // as a background job of a shell inherits SIGINT
};

class HeadlessSignals : public testing::TestWithParam<SignalCase> {
 protected:
  std::string issue = write_tiny_issue();
  // One WAV per case, so parallel cases do not write one file.
  std::string wav = std::string(KELVO_BINARY_DIR) + "/frontend_signal_" + GetParam().name + ".wav";
};

TEST_P(HeadlessSignals, ASignalAsksTheReaderToLeaveWithEscAndTheWavIsFinished) {
  const SignalCase& c = GetParam();
  // The signal's disposition is saved before the test changes it or the run installs its own, and
  // restored at the end so later tests see it unchanged.
  struct sigaction before {};
  sigaction(c.sig, nullptr, &before);
  if (c.ignored_at_start) std::signal(c.sig, SIG_IGN);
  ParseResult p = parse_options(std::vector<std::string_view>{
      "--headless", "--magazine", issue, "--sound", "sbpro", "--wav", wav, "--script", "wait:200 text:now wait:100000"});
  ASSERT_TRUE(p.ok()) << p.error;
  SignalAtDump output({c.sig});
  std::ostringstream err;
  const int status = run_headless(p.options, err, &output);
  sigaction(c.sig, &before, nullptr);
  // An empty error stream: a signal is an ordinary way to leave, not a failure.
  EXPECT_EQ(status, 0) << err.str();  // the reader's own exit after Esc, long before the script ends
  EXPECT_EQ(err.str(), "");
  expect_valid_wav(wav);
}

INSTANTIATE_TEST_SUITE_P(Headless, HeadlessSignals,
                         testing::Values(SignalCase{"Sigint", SIGINT, false}, SignalCase{"Sigterm", SIGTERM, false},
                                         SignalCase{"SigintIgnoredAtStart", SIGINT, true}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

TEST_F(Headless, ASecondSignalEndsTheRunAtOnceAndTheWavIsStillValid) {
  const std::string wav = std::string(KELVO_BINARY_DIR) + "/frontend_second_signal.wav";
  std::remove(wav.c_str());
  // The run goes on in a death-test child process; two SIGINTs raised in one dump must kill it
  // with SIGINT, and the parent then checks the WAV the child left behind.
  EXPECT_EXIT(
      {
        ParseResult p = parse_options(std::vector<std::string_view>{
            "--headless", "--magazine", issue, "--sound", "sbpro", "--wav", wav, "--script", "wait:200 text:now wait:100"});
        SignalAtDump output({SIGINT, SIGINT});
        std::ostringstream err;
        run_headless(p.options, err, &output);
        std::exit(0);  // not reached: the second Ctrl+C ends the process
      },
      testing::KilledBySignal(SIGINT), "");
  expect_valid_wav(wav);
}

// Where --wav, shot: and text: may write: a table of targets, each with the
// status, a part of the message and what is at the target afterwards.
struct TargetCase {
  const char* name;
  const char* option;  // "wav", "shot" or "text"
  std::function<std::string(const std::string& dir, const std::string& issue)> make;
  int status;
  const char* message;
};

class HeadlessOutputs : public testing::TestWithParam<TargetCase> {};

// lstat describes a link itself rather than what it points to, so a link left in place reads
// "link"; a regular file's size is part of the answer, so any write to it shows.
std::string kind_at(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISDIR(st.st_mode)) return "directory";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISREG(st.st_mode)) return "file of " + std::to_string(st.st_size);
  return "other";
}

// Builds the target, notes what stood there and at the issue, runs with the target as --wav or as
// a script dump at frame 50, then checks status, message and that nothing was left behind.
TEST_P(HeadlessOutputs, WriteOnlyRegularFilesTheyWereAskedToWrite) {
  const TargetCase& c = GetParam();
  const std::string dir = std::string(KELVO_BINARY_DIR) + "/frontend_outputs_" + c.name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string issue = write_tiny_issue();
  const std::string target = c.make(dir, issue);
  const std::string before = kind_at(target);
  const std::string issue_before = kind_at(issue);
  std::vector<std::string> args{"--headless", "--magazine", issue, "--sound", "sbpro"};
  std::string script = "wait:200 esc";
  if (std::string(c.option) == "wav") {
    args.insert(args.end(), {"--wav", target});
  } else {
    script = "wait:50 " + std::string(c.option) + ":" + target + " wait:150 esc";
  }
  args.insert(args.end(), {"--script", script});
  std::vector<std::string_view> views(args.begin(), args.end());
  ParseResult p = parse_options(views);
  ASSERT_TRUE(p.ok()) << p.error;
  std::ostringstream err;
  // No ScriptOutput is given, so dumps are written to the host's files.
  const int status = run_headless(p.options, err, nullptr);  // host files
  EXPECT_EQ(status, c.status) << err.str();
  EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  // A refused target must be as it was before: nothing created, nothing overwritten, no link
  // followed.
  if (c.status != 0) {
    EXPECT_EQ(kind_at(target), before);
  }
  EXPECT_EQ(kind_at(issue), issue_before);
  // No file whose name holds ".tmp" may stay in the folder after the run.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  std::filesystem::remove_all(dir);
}

std::string in(const std::string& dir, const char* name) { return dir + "/" + name; }

// A bad --wav is refused before the run with the usage status; a bad shot: or text: target is
// found only when the script reaches it, and ends the run as aborted.
const TargetCase kTargetCases[] = {
    {"WavRegular", "wav", [](auto& d, auto&) { return in(d, "out.wav"); }, 0, ""},
    {"WavMissingFolder", "wav", [](auto& d, auto&) { return in(d, "no/out.wav"); }, kStatusUsage,
     "the folder"},
    {"WavDirectory", "wav",
     [](auto& d, auto&) {
       std::filesystem::create_directory(in(d, "sub"));
       return in(d, "sub");
     },
     kStatusUsage, "is a directory, not a regular file"},
    {"WavLinkToDevice", "wav",
     [](auto& d, auto&) {
       std::filesystem::create_symlink("/dev/null", in(d, "null.wav"));
       return in(d, "null.wav");
     },
     kStatusUsage, "which is a character device, not a regular file"},
    {"WavFifo", "wav",
     [](auto& d, auto&) {
       ::mkfifo(in(d, "fifo.wav").c_str(), 0600);
       return in(d, "fifo.wav");
     },
     kStatusUsage, "is a FIFO, not a regular file"},
    {"WavTheMagazine", "wav", [](auto&, auto& issue) { return issue; }, kStatusUsage, "refusing to overwrite it"},
    {"ShotRegular", "shot", [](auto& d, auto&) { return in(d, "s.png"); }, 0, ""},
    {"ShotDirectory", "shot",
     [](auto& d, auto&) {
       std::filesystem::create_directory(in(d, "sub"));
       return in(d, "sub");
     },
     kStatusRunAborted, "is a directory, not a regular file"},
    {"ShotLinkToDevice", "shot",
     [](auto& d, auto&) {
       std::filesystem::create_symlink("/dev/null", in(d, "null.png"));
       return in(d, "null.png");
     },
     kStatusRunAborted, "which is a character device"},
    {"TextMissingFolder", "text", [](auto& d, auto&) { return in(d, "no/t.bin"); }, kStatusRunAborted,
     "the folder"},
    {"TextFifo", "text",
     [](auto& d, auto&) {
       ::mkfifo(in(d, "fifo.bin").c_str(), 0600);
       return in(d, "fifo.bin");
     },
     kStatusRunAborted, "is a FIFO, not a regular file"},
};

INSTANTIATE_TEST_SUITE_P(Headless, HeadlessOutputs, testing::ValuesIn(kTargetCases),
                         [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

// Each of a FIFO, a character device and a directory must be refused with the usage status and the
// exact message before anything opens it.
TEST_F(Headless, AMagazineThatIsNoRegularFileIsRefusedBeforeTheRun) {
  const std::string fifo = std::string(KELVO_BINARY_DIR) + "/frontend_magazine.fifo";
  std::remove(fifo.c_str());
  ::mkfifo(fifo.c_str(), 0600);  // no writer: opening it for reading would wait forever
  const std::string dir = std::string(KELVO_BINARY_DIR) + "/frontend_magazine_dir";
  std::filesystem::create_directories(dir);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {{fifo, "is a FIFO, not a regular file"},
               {"/dev/zero", "is a character device, not a regular file"},
               {dir, "is a directory, not a regular file"}};
  for (const auto& c : cases) {
    RunResult r = run({"--headless", "--magazine", c.path, "--script", "esc"});
    EXPECT_EQ(r.status, kStatusUsage) << c.path;
    EXPECT_EQ(r.err, "kelvo: magazine '" + c.path + "' " + c.message + "\n");
  }
  std::remove(fifo.c_str());
}

TEST_F(Headless, ARecordingThatLosesSamplesEndsTheRunWithAFailure) {
  const std::string wav = std::string(KELVO_BINARY_DIR) + "/frontend_short.wav";
  std::remove(wav.c_str());

  // The file size limit and SIGXFSZ's handler are changed for this process only during the run and
  // restored right after it.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);  // EFBIG instead: a disk that fills up
  rlimit low = old;
  low.rlim_cur = 44 + 2;  // the header and a frame fit, and no more
  setrlimit(RLIMIT_FSIZE, &low);
  RunResult r = run({"--headless", "--magazine", issue, "--sound", "sbpro", "--wav", wav, "--script", "wait:400 esc"});
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  // The run is aborted, and the message names the file, the system's text for EFBIG, and that the
  // earlier recording is kept.
  EXPECT_EQ(r.status, kStatusRunAborted);
  EXPECT_EQ(r.err, "kelvo: cannot write the WAV file '" + wav + "': " + std::strerror(EFBIG) +
                       "; it holds what was recorded before\n");
  expect_valid_wav(wav);  // the blocks that fitted, none cut
}

}  // namespace
}  // namespace kelvo::frontend
