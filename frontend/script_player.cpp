#include "frontend/script_player.h"

#include <utility>

namespace kelvo::frontend {

ScriptPlayer::ScriptPlayer(platform::PC& pc, KeyScript script, ScriptOutput& output)
    : pc_(pc), script_(std::move(script)), output_(output) {}

void ScriptPlayer::on_retrace() {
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
      output_.save_shot(step.path, frame);
      break;
    }
    case ScriptStep::Kind::Text: {
      const auto text = pc_.vga.text_page();
      output_.save_text(step.path, text);
      break;
    }
    case ScriptStep::Kind::Wait:
      break;
  }
}

}  // namespace kelvo::frontend
