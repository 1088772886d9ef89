// Tells a host when the reader waits for a key with nothing else to do: in
// its main loop, or over a picture, with every fade, slide and load done.
// The key script's `idle` token waits for this moment, so that no key is
// typed into a fade (where the reader, faithfully, loses it).
#pragma once

#include <cstdint>

#include "program/program.h"

namespace kelvo::frontend {

class IdleWatch {
 public:
  explicit IdleWatch(const Program& program);

  // Called at every retrace: whether, during the frame that just ended, the
  // reader asked for a key and found none, and no key is on its way (in the
  // keyboard controller or the mailbox). A reader busy with a fade, a slide
  // or a load asks for no key, so a frame of those is never idle.
  bool on_retrace();

 private:
  const Program& program_;
  std::uint64_t last_empty_takes_;
};

}  // namespace kelvo::frontend
