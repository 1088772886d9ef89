// Plays a key script into a running PC, one token per retrace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "frontend/frame_fit.h"
#include "frontend/key_script.h"
#include "frontend/script_output.h"
#include "platform/pc.h"

namespace kelvo::frontend {

class ScriptPlayer {
 public:
  // Asked once at every retrace whether the reader is idle (IdleWatch); an
  // empty one never is, so `idle` then waits for the frame limit.
  using IdleQuery = std::function<bool()>;

  // shot: saves frames shaped by `shots` (as scanned, or 4:3 with --aspect).
  ScriptPlayer(platform::PC& pc, KeyScript script, ScriptOutput& output, IdleQuery idle = {},
               PictureShape shots = PictureShape::Scanned);

  // Called at the start of every vertical retrace (on the program's thread):
  // runs the token due at this retrace. A wait:N token takes this retrace and
  // the N - 1 after it; wait:0 takes none; idle takes retraces until the
  // reader is idle, and none once it is.
  void on_retrace();

  bool finished() const { return next_ == script_.size() && waiting_frames_ == 0; }

 private:
  void run(const ScriptStep& step);

  platform::PC& pc_;
  KeyScript script_;
  ScriptOutput& output_;
  IdleQuery idle_;
  PictureShape shots_;
  std::size_t next_ = 0;
  std::uint64_t waiting_frames_ = 0;  // retraces still owed to the current wait
};

}  // namespace kelvo::frontend
