// Library noise on fd 2 is kept from the user while the host probes audio,
// and fd 2 is the same file again afterwards.
#include "frontend/quiet_stderr.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kelvo::frontend {
namespace {

TEST(QuietStderr, HidesWritesToFd2OnlyWhileItLives) {
  const std::string path = std::string(KELVO_BINARY_DIR) + "/quiet_stderr_test.txt";
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  const int real = ::dup(2);
  ASSERT_GE(real, 0);
  ASSERT_GE(::dup2(file, 2), 0);
  ::close(file);

  ASSERT_EQ(::write(2, "before ", 7), 7);
  {
    QuietStderr quiet;
    ASSERT_EQ(::write(2, "ALSA lib noise ", 15), 15);  // goes nowhere
  }
  ASSERT_EQ(::write(2, "after", 5), 5);

  ::dup2(real, 2);
  ::close(real);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "before after");
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace kelvo::frontend
