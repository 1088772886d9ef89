// kelvo-make play ends at once on Ctrl+C and SIGTERM, with SDL's dummy audio
// driver standing in for the speakers: SDL's own signal handlers would only
// queue an event this window-less loop never reads.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "music/module_image.h"
#include "tests/support/temp_dir.h"

namespace kelvo::make {
namespace {

struct SignalCase {
  const char* name;
  int signal_number;
};

class PlayStops : public ::testing::TestWithParam<SignalCase> {};

TEST_P(PlayStops, WithinASecondOfTheSignal) {
  toolkit::testing::TempDir dir;
  const auto song = builtin_module_bytes();
  dir.write("song.kmi", std::string(song.begin(), song.end()));
  const std::string song_path = (dir / "song.kmi").string();
  const std::string program = std::string(KELVO_BINARY_DIR) + "/kelvo-make";

  // SIGCHLD blocked, so that its arrival can be waited for with a bound.
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigset_t old;
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &child, &old), 0);
  int err_pipe[2];
  ASSERT_EQ(pipe(err_pipe), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    sigprocmask(SIG_SETMASK, &old, nullptr);
    dup2(err_pipe[1], STDERR_FILENO);
    close(err_pipe[0]);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(program.c_str(), program.c_str(), "play", song_path.c_str(), "--seconds", "3600", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err_pipe[1]);
  // Wait until the loop runs: its first progress line names the position.
  std::string err;
  char buffer[256];
  while (err.find("position") == std::string::npos) {
    const ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    err.append(buffer, static_cast<std::size_t>(n));
  }
  ASSERT_NE(err.find("playing for 3600 s"), std::string::npos) << err;
  ASSERT_EQ(kill(pid, GetParam().signal_number), 0);
  const timespec one_second{1, 0};
  siginfo_t info{};
  const int got = sigtimedwait(&child, &info, &one_second);
  if (got != SIGCHLD) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(err_pipe[0]);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  EXPECT_EQ(got, SIGCHLD) << "still playing a second after the signal";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam().signal_number);
}

INSTANTIATE_TEST_SUITE_P(Signals, PlayStops,
                         ::testing::Values(SignalCase{"CtrlC", SIGINT}, SignalCase{"Term", SIGTERM}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::make
