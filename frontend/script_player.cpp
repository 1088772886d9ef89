#include "frontend/script_player.h"

#include <utility>

namespace kelvo::frontend {

ScriptPlayer::ScriptPlayer(platform::PC& pc, KeyScript script, ScriptOutput& output, IdleQuery idle,
                           PictureShape shots)
    : pc_(pc), script_(std::move(script)), output_(output), idle_(std::move(idle)), shots_(shots) {}

void ScriptPlayer::on_retrace() {
  // Asked at every retrace, not only during an idle token: the answer is
  // about the frame that just ended.
  const bool idle = idle_ && idle_();
  if (waiting_frames_ > 0) {
    --waiting_frames_;
    return;
  }
  while (next_ < script_.size()) {
    const ScriptStep& step = script_[next_++];
    if (step.kind == ScriptStep::Kind::Wait) {
      if (step.frames == 0) continue;  // takes no retrace: the next token runs now
      waiting_frames_ = step.frames - 1;
      return;
    }
    if (step.kind == ScriptStep::Kind::Idle) {
      if (idle) continue;  // takes no retrace: the next token runs now
      --next_;             // asked again at the next retrace
      return;
    }
    run(step);
    return;
  }
}

void ScriptPlayer::run(const ScriptStep& step) {
  switch (step.kind) {
    case ScriptStep::Kind::Press:
      pc_.keyboard.press(step.key);
      break;
    case ScriptStep::Kind::Shot: {
      platform::Frame frame;
      pc_.vga.render(frame);
      output_.save_shot(step.path, shaped_frame(frame, shots_));
      break;
    }
    case ScriptStep::Kind::Text: {
      const auto text = pc_.vga.text_page();
      output_.save_text(step.path, text);
      break;
    }
    case ScriptStep::Kind::Wait:
    case ScriptStep::Kind::Idle:
      break;
  }
}

}  // namespace kelvo::frontend
