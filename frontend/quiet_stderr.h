// Host door: keeps what libraries write to the process's standard error
// (file descriptor 2) away from the user for a while. Audio libraries that
// find no device print pages of probing noise there; the host says once, in
// its own words, what it means.
#pragma once

namespace kelvo::frontend {

class QuietStderr {
 public:
  QuietStderr();   // from here, fd 2 writes go to /dev/null
  ~QuietStderr();  // fd 2 is what it was again
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;  // -1: nothing was redirected (the call failed)
};

}  // namespace kelvo::frontend
