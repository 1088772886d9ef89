// What the display and the content need of the shell: the frame clock
// (frame_wait, the fade mode, background_tick) and the keyboard mailbox.
// The shell implements both; the subsystems see only these.
#pragma once

#include <cstdint>

namespace kelvo {

class FrameClock {
 public:
  // Waits `count` retraces (1..64), doing the per-frame work on each once
  // frame_work_on is set; one pass and no wait in "NO" mode.
  virtual void frame_wait(std::uint16_t count) = 0;
  // fade_mode is "NO": fades and waits are skipped.
  virtual bool fades_off() const = 0;
  // background_tick: 1 while work keeps the main flow away from frame_wait
  // for longer than a frame, so that the 50 Hz timer polls the sound.
  virtual void set_background_tick(std::uint8_t on) = 0;

 protected:
  ~FrameClock() = default;
};

class KeyReader {
 public:
  // The newest make code not yet taken, or 0.
  virtual std::uint8_t take_key() = 0;

 protected:
  ~KeyReader() = default;
};

}  // namespace kelvo
