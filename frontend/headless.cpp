#include "frontend/headless.h"

#include "frontend/idle_watch.h"
#include "frontend/script_player.h"
#include "frontend/session.h"

namespace kelvo::frontend {

int run_headless(const Options& options, std::ostream& err, ScriptOutput* output) {
  auto session = start_session(options, platform::Clock::Mode::Virtual, err, [](HostInputs& inputs) {
    // The host's time of day would make every run's clock differ; a headless
    // run starts the CMOS clock at a fixed time unless told another.
    if (!inputs.pc.clock_hms) inputs.pc.clock_hms = kHeadlessClock;
  });
  if (!session) return kStatusUsage;
  FileOutput files;
  IdleWatch idle(session->program);
  ScriptPlayer player(session->pc, std::move(session->script), output ? *output : files,
                      [&idle] { return idle.on_retrace(); });

  FrameLimit limit(options.frame_limit());
  session->pc.vga.set_retrace_listener([&] {
    limit.on_retrace();
    player.on_retrace();
  });
  return run_program(*session, err);
}

}  // namespace kelvo::frontend
