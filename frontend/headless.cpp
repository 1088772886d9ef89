#include "frontend/headless.h"

#include <memory>

#include "frontend/idle_watch.h"
#include "frontend/leave_signals.h"
#include "frontend/recorder.h"
#include "frontend/script_player.h"
#include "frontend/session.h"

namespace kelvo::frontend {
namespace {

// Esc again every few frames, as the window does: the first may arrive
// while the reader is busy fading and not yet listening.
constexpr std::uint64_t kLeaveEscEveryFrames = 8;

}  // namespace

int run_headless(const Options& options, std::ostream& err, ScriptOutput* output) {
  auto session = start_session(options, platform::Clock::Mode::Virtual, err, [](HostInputs& inputs) {
    // The host's time of day would make every run's clock differ; a headless
    // run starts the CMOS clock at a fixed time unless told another.
    if (!inputs.pc.clock_hms) inputs.pc.clock_hms = kHeadlessClock;
  });
  if (!session) return kStatusUsage;
  FileOutput files;
  IdleWatch idle(session->program);
  ScriptPlayer player(
      session->pc, std::move(session->script), output ? *output : files,
      [&idle] { return idle.on_retrace(); }, picture_shape(options));

  std::unique_ptr<Recorder> recorder;
  if (!options.record.empty()) {
    try {
      recorder = std::make_unique<Recorder>(options.record, session->pc);
    } catch (const RecordError& e) {
      err << "kelvo: " << e.what() << '\n';
      return kStatusUsage;
    }
  }
  // Installed whatever the process inherited: a run started in the
  // background has SIGINT ignored, and would otherwise never stop.
  LeaveSignals signals;
  std::uint64_t leave_frames = 0;
  FrameLimit limit(options.frame_limit());
  VirtualTimeLimit time_limit(session->pc.machine, options.frame_limit());
  session->pc.vga.set_retrace_listener([&] {
    limit.on_retrace();
    if (signals.requested() && leave_frames++ % kLeaveEscEveryFrames == 0)
      session->pc.keyboard.press(platform::Key::Esc);
    player.on_retrace();
    if (recorder) recorder->on_retrace();
  });
  const int status = run_program(*session, err);
  return finish_recording(recorder.get(), status, err);
}

}  // namespace kelvo::frontend
