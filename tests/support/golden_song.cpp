#include "tests/support/golden_song.h"

#include <stdexcept>

#include "data/module_image.h"
#include "music/module_renderer.h"

namespace kelvo::golden {

std::vector<kit::TickTrace> trace_song() {
  ModuleRenderer renderer(data::builtin_module_image());
  if (!renderer.ok()) throw std::runtime_error("the player refused the built-in song");
  std::vector<kit::TickTrace> ticks;
  bool looped = false;
  renderer.player().on_tick = [&](const kit::TickTrace& t) {
    if (looped) return;
    looped = !ticks.empty() && t.position < ticks.back().position;
    ticks.push_back(t);
  };
  // Ten minutes of song at most, a tenth of a second at a time; the loop
  // comes after about two.
  const std::uint32_t step = renderer.format().rate_hz / 10;
  for (int i = 0; i < 10 * 60 * 10 && !looped; ++i) renderer.render(step);
  if (!looped) throw std::runtime_error("the built-in song did not jump back within ten minutes");
  return ticks;
}

std::string song_trace_text(const std::vector<kit::TickTrace>& ticks) {
  std::string text;
  for (const kit::TickTrace& t : ticks) text += t.text() + "\n";
  return text;
}

}  // namespace kelvo::golden
