#include "frontend/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "frontend/host_keys.h"
#include "frontend/idle_watch.h"
#include "frontend/leave_signals.h"
#include "frontend/message_screen.h"
#include "frontend/png.h"
#include "frontend/recorder.h"
#include "frontend/retrace_pacer.h"
#include "frontend/script_player.h"
#include "frontend/sdl_audio.h"
#include "frontend/sdl_keys.h"
#include "frontend/sdl_screen.h"
#include "frontend/session.h"

namespace kelvo::frontend {
namespace {

// While a request to leave stands, Esc is pressed again this often: the
// reader may be in its console dialog (where Esc answers a question) or in a
// fade, and takes one key per turn of its loop.
constexpr std::uint64_t kLeaveEscEveryFrames = 8;

// SDL's video subsystem for the length of a run.
struct SdlVideo {
  SdlVideo() {
    // Our own handlers turn SIGINT and SIGTERM into a request to leave.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      throw SdlError(std::string("cannot start SDL video: ") + SDL_GetError());
    // Without a display SDL falls back to drivers that show nothing; a window
    // nobody can see (or close) is no front end, unless asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string_view name = driver ? driver : "";
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if ((name == "offscreen" || name == "dummy") && !(chosen && *chosen)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw SdlError("no display to open a window on");
    }
  }
  ~SdlVideo() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

// The window run's per-retrace work: host events in, the frame out.
class WindowRun {
 public:
  WindowRun(Session& session, SdlScreen& screen, ScriptPlayer& player, std::optional<std::uint64_t> limit,
            PictureShape shots, std::ostream& err)
      : s_(session), screen_(screen), player_(player), limit_(limit), shots_(shots), err_(err) {}

  void on_retrace() {
    limit_.on_retrace();
    // Sleep to this retrace's moment first, so the keys read and the frame
    // shown belong to it.
    pacer_.pace(s_.pc.machine.now());
    pump_events();
    if (leave_requested_ || signals_.requested()) {
      if (leave_frames_++ % kLeaveEscEveryFrames == 0) s_.pc.keyboard.press(platform::Key::Esc);
    }
    player_.on_retrace();
    if (recording_) recording_->on_retrace();
    // Scanned out only when the VGA's state moved on since the frame shown,
    // and presented only when that frame or the window changed: a still page
    // costs the stamp and nothing else.
    if (screen_.hidden()) return;
    const platform::PictureStamp stamp = s_.pc.vga.picture_stamp();
    if (!shown_stamp_ || *shown_stamp_ != stamp) {
      s_.pc.vga.render(frame_);
      shown_stamp_ = stamp;
      screen_.show(frame_);
    } else if (screen_.needs_present()) {
      screen_.show(frame_);
    }
  }

  // The user closed the window or the host was asked to stop.
  bool leaving() const { return leave_requested_ || signals_.requested(); }

  // Shows a host message until a key, a click on close or a signal; waits
  // for events without spinning.
  void show_until_dismissed(const platform::Frame& message) {
    screen_.invalidate();
    screen_.show(message);
    for (;;) {
      SDL_Event e;
      if (!SDL_WaitEventTimeout(&e, 200)) {
        if (signals_.requested()) return;
        continue;
      }
      if (e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && !e.key.repeat)) return;
      if (e.type == SDL_WINDOWEVENT) {
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return;
        screen_.invalidate();
        screen_.show(message);
      }
    }
  }

 private:
  void pump_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          leave_requested_ = true;
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) leave_requested_ = true;
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release_held_keys();
          screen_.invalidate();  // exposed, resized, shown: draw again
          break;
        case SDL_KEYDOWN:
          key_down(e.key);
          break;
        case SDL_KEYUP:
          key_up(e.key);
          break;
        default:
          break;
      }
    }
  }

  void key_down(const SDL_KeyboardEvent& k) {
    SDL_Scancode sc = k.keysym.scancode;
    // The host's own combinations (host_keys.h): the machine sees the
    // modifier, but neither the key nor its release.
    const HostAction action =
        host_action(int(sc), (k.keysym.mod & KMOD_CTRL) != 0, (k.keysym.mod & KMOD_ALT) != 0);
    if (action != HostAction::None) {
      if (!k.repeat) run_host_action(action);
      host_taken_.push_back(sc);
      return;
    }
    auto key = pc_key_for(sc);
    if (!key) return;
    // The host's key repeat is the keyboard's typematic repeat.
    s_.pc.keyboard.key_down(*key, k.repeat != 0);
    if (std::find(held_.begin(), held_.end(), *key) == held_.end()) held_.push_back(*key);
  }

  void run_host_action(HostAction action) {
    switch (action) {
      case HostAction::ToggleFullscreen:
        screen_.toggle_fullscreen();
        break;
      case HostAction::SaveScreenshot: {
        std::error_code ec;
        const std::filesystem::path path = next_free_path(std::filesystem::current_path(ec), "png");
        platform::Frame frame;
        s_.pc.vga.render(frame);
        try {
          platform::write_png(path.string(), shaped_frame(frame, shots_));
          err_ << "kelvo: saved the frame to " << path.string() << '\n';
        } catch (const std::runtime_error& e) {
          err_ << "kelvo: cannot save the frame to " << path.string() << ": " << e.what() << '\n';
        }
        break;
      }
      case HostAction::ToggleRecording:
        toggle_recording();
        break;
      case HostAction::None:
        break;
    }
  }

  // Ctrl+F6: a lossless recording from now until the next Ctrl+F6 (or the end).
  void toggle_recording() {
    if (recording_) {
      const std::uint64_t frames = recording_->frames();
      try {
        recording_->finish();
        err_ << "kelvo: recorded " << frames << " frames to " << recording_path_ << '\n';
      } catch (const RecordError& e) {
        err_ << "kelvo: " << e.what() << '\n';
      }
      recording_.reset();
      return;
    }
    std::error_code ec;
    recording_path_ = next_free_path(std::filesystem::current_path(ec), "mkv").string();
    try {
      recording_ = std::make_unique<Recorder>(recording_path_, s_.pc);
      err_ << "kelvo: recording to " << recording_path_ << " (Ctrl+F6 stops)\n";
    } catch (const RecordError& e) {
      err_ << "kelvo: " << e.what() << '\n';
    }
  }

  void key_up(const SDL_KeyboardEvent& k) {
    SDL_Scancode sc = k.keysym.scancode;
    if (auto it = std::find(host_taken_.begin(), host_taken_.end(), sc); it != host_taken_.end()) {
      host_taken_.erase(std::remove(host_taken_.begin(), host_taken_.end(), sc), host_taken_.end());
      return;
    }
    auto key = pc_key_for(sc);
    if (!key) return;
    auto it = std::find(held_.begin(), held_.end(), *key);
    if (it == held_.end()) return;  // pressed before the window had the focus
    held_.erase(it);
    s_.pc.keyboard.key_up(*key);
  }

  // A key let go while another window has the focus never reports its
  // release here; the machine's key would stay down and repeat for ever.
  void release_held_keys() {
    for (platform::Key key : held_) s_.pc.keyboard.key_up(key);
    held_.clear();
  }

  Session& s_;
  SdlScreen& screen_;
  ScriptPlayer& player_;
  FrameLimit limit_;
  PictureShape shots_;  // Ctrl+F5's, as shot:'s
  std::ostream& err_;
  LeaveSignals signals_;
  RetracePacer pacer_;
  platform::Frame frame_;
  std::vector<platform::Key> held_;
  std::vector<SDL_Scancode> host_taken_;
  std::optional<platform::PictureStamp> shown_stamp_;  // of frame_
  std::unique_ptr<Recorder> recording_;                // Ctrl+F6
  std::string recording_path_;
  std::uint64_t leave_frames_ = 0;
  bool leave_requested_ = false;
};

}  // namespace

int run_window(const Options& options, std::ostream& err) {
  try {
    SdlVideo video;
    SdlScreen screen(options.scale, options.fullscreen, options.fit, err);
    // The lock state of the host's Scroll Lock, where SDL can tell it, is the
    // emulated keyboard's at boot.
    SDL_PumpEvents();
    Options effective = options;
    effective.scroll_lock = options.scroll_lock || (SDL_GetModState() & KMOD_SCROLL) != 0;

    // Virtual time, paced to the host's at every retrace (retrace_pacer.h
    // says why machine time is not simply host time).
    auto session = start_session(effective, platform::Clock::Mode::Virtual, err);
    if (!session) return kStatusUsage;
    // Declared after the session: the device closes before the PC goes.
    auto audio = start_host_audio(session->pc, err);
    FileOutput files;
    IdleWatch idle(session->program);
    ScriptPlayer player(
        session->pc, std::move(session->script), files, [&idle] { return idle.on_retrace(); },
        picture_shape(options));
    std::unique_ptr<Recorder> recorder;
    if (!options.record.empty()) {
      try {
        recorder = std::make_unique<Recorder>(options.record, session->pc);
      } catch (const RecordError& e) {
        err << "kelvo: " << e.what() << '\n';
        return kStatusUsage;
      }
    }
    WindowRun run(*session, screen, player, effective.frame_limit(), picture_shape(options), err);
    session->pc.vga.set_retrace_listener([&] {
      run.on_retrace();
      if (audio) audio->on_retrace();
      if (recorder) recorder->on_retrace();
    });
    const int status = finish_recording(recorder.get(), run_program(*session, err), err);
    // A scripted run's author reads the line on stderr; a reader who started
    // the window gets it in the window too, once the reader's fade is over.
    if (status == kStatusArchiveFailure && options.script.empty() && options.script_file.empty() &&
        !run.leaving()) {
      std::error_code ec;
      const auto lines = archive_failure_lines(session->magazine_name, std::filesystem::current_path(ec),
                                               session->program.content.archive_failure());
      run.show_until_dismissed(message_frame(lines));
    }
    return status;
  } catch (const SdlError& e) {
    err << "kelvo: " << e.what() << " (try --headless)\n";
    return kStatusNoWindow;
  }
}

}  // namespace kelvo::frontend
