/*
 * Runs the reader headless at a fixed clock with a script of screenshot requests and no readable
 * magazine. FirstFullFrame receives each shot as a ScriptOutput. It keeps the shots in memory
 * rather than saving them, and holds on to the first frame whose top-left pixel shows the fully
 * faded-in colour. take_frame returns that frame, or throws when the run never produced one.
 */
#include "tests/support/golden_frame.h"

#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "frontend/headless.h"
#include "frontend/options.h"
#include "frontend/script_output.h"

namespace kelvo::golden {

namespace {

// Keeps the first frame that shows the fade-in finished.
class FirstFullFrame final : public frontend::ScriptOutput {
 public:
  void save_text(const std::string&, std::span<const std::uint8_t>) override {}
  void save_shot(const std::string&, const platform::Frame& frame) override {
    constexpr std::uint32_t kFullLightMagenta = 0xFFFF55FF;
    // The width test keeps at() off an empty frame, and found stops the later frames from
    // replacing the kept one.
    if (!found && frame.width > 0 && frame.at(0, 0) == kFullLightMagenta) {
      found = true;
      kept = frame;
    }
  }
  bool found = false;
  platform::Frame kept;
};

}  // namespace

platform::Frame take_frame() {
  std::string script;
  // Every request names the same file, which does not matter here because FirstFullFrame keeps
  // frames in memory and writes nothing.
  for (int i = 0; i < kLastRetrace; ++i) script += "shot:frame.png ";
  const std::vector<std::string> args = {"--headless", "--clock", kClock,
                                         // A magazine that cannot exist: the frame alone, whatever lies in the directory.
                                         "--magazine", "/nonexistent/kelvo17.exe", "--script", script};
  std::vector<std::string_view> views(args.begin(), args.end());
  const frontend::ParseResult parsed = frontend::parse_options(views);
  if (!parsed.ok()) throw std::runtime_error("options: " + parsed.error);
  FirstFullFrame output;
  std::ostringstream err;
  frontend::run_headless(parsed.options, err, &output);
  // err holds what the run reported, so the exception says why no frame matched.
  if (!output.found) throw std::runtime_error("no frame showed the faded-in screen: " + err.str());
  return output.kept;
}

}  // namespace kelvo::golden
