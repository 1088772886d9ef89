/*
 * Sends file descriptor 2 to /dev/null while a QuietStderr lives: the constructor keeps a copy of
 * it, and the destructor puts it back.
 */
#include "frontend/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace kelvo::frontend {

QuietStderr::QuietStderr() {
  // Flushing first keeps text that stdio still buffers from vanishing into /dev/null.
  std::fflush(stderr);
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  saved_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (saved_ >= 0 && ::dup2(null_fd, 2) < 0) {
    ::close(saved_);
    saved_ = -1;
  }
  ::close(null_fd);
}

QuietStderr::~QuietStderr() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  ::dup2(saved_, 2);
  ::close(saved_);
}

}  // namespace kelvo::frontend
