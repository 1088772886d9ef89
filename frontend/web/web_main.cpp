// The browser edition's entry points: the page (kelvo-page.js) loads the
// magazine into the module's file system and calls kelvo_run, which runs the
// reader to its end. The program's flow blocks as it did under DOS; at each
// retrace it yields to the browser through Asyncify (emscripten_sleep), so
// the page keeps drawing, taking keys and playing audio in between.
//
// Why Asyncify and not the program in a worker: a worker would need
// SharedArrayBuffer (and so cross-origin isolation headers) to take keys
// while the program runs, and makers publish issues on any static host,
// which cannot be relied on to send those headers. Asyncify costs code size
// and some speed; both are measured by scripts/bench-web.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/monitor_layout.h"
#include "frontend/retrace_pacer.h"
#include "frontend/script_player.h"
#include "frontend/session.h"
#include "frontend/web/browser_audio.h"
#include "frontend/web/web_keys.h"
#include "frontend/web/web_query.h"

namespace {

using namespace kelvo;
using namespace kelvo::frontend;

// The page's side, in kelvo-page.js (the global kelvoHost).
EM_JS(void, js_present, (const std::uint8_t* rgba, int width, int height), {
  kelvoHost.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, js_shot, (const char* name, const std::uint8_t* rgba, int width, int height), {
  kelvoHost.shot(UTF8ToString(name), HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, js_text, (const char* name, const std::uint8_t* bytes, int count), {
  kelvoHost.text(UTF8ToString(name), HEAPU8.subarray(bytes, bytes + count));
});
EM_JS(void, js_audio_format, (int rate_hz), { kelvoHost.audioFormat(rate_hz); });
EM_JS(void, js_audio_push, (const float* samples, int count, int rate_hz), {
  kelvoHost.audioPush(HEAPF32.slice(samples >> 2, (samples >> 2) + count), rate_hz);
});
EM_JS(double, js_now_ms, (), { return performance.now(); });

// A frame as the canvas takes it: R, G, B, A bytes.
void to_rgba(const platform::Frame& frame, std::vector<std::uint8_t>& rgba) {
  rgba.resize(frame.pixels.size() * 4);
  std::size_t i = 0;
  for (std::uint32_t p : frame.pixels) {
    rgba[i++] = std::uint8_t(p >> 16);
    rgba[i++] = std::uint8_t(p >> 8);
    rgba[i++] = std::uint8_t(p);
    rgba[i++] = 0xFF;
  }
}

// A key script's dumps go to the page's window.kelvo.
class PageOutput final : public ScriptOutput {
 public:
  void save_text(const std::string& path, std::span<const std::uint8_t> bytes) override {
    js_text(path.c_str(), bytes.data(), int(bytes.size()));
  }
  void save_shot(const std::string& path, const platform::Frame& frame) override {
    to_rgba(frame, rgba_);
    js_shot(path.c_str(), rgba_.data(), frame.width, frame.height);
  }

 private:
  std::vector<std::uint8_t> rgba_;
};

struct KeyEvent {
  platform::Key key;
  bool down;
  bool repeat;
};

// A headless page yields this often (wall time), so that it stays
// responsive and shows how far it has got.
constexpr double kHeadlessYieldMs = 50;

// How much of the card's output the page's audio device holds: enough to
// ride out the page's timers (a retrace every 14 ms, reports every 10 ms).
constexpr std::uint32_t kDeviceQueueMs = 100;
// How far the card plays ahead of what the page has taken.
constexpr std::uint32_t kCardLeadMs = 50;

// As in the window: after this many unchanged frames only every
// kStillEveryFrames-th retrace is scanned out and compared.
constexpr std::uint64_t kStillAfterFrames = 30;
constexpr std::uint64_t kStillEveryFrames = 8;

// One run of the reader in the page.
class PageRun {
 public:
  PageRun(Session& session, bool headless, std::optional<std::uint64_t> limit)
      : s_(session),
        headless_(headless),
        player_(session.pc, std::move(session.script), output_),
        limit_(limit),
        pacer_([] { return std::int64_t(js_now_ms() * 1e6); }, [this](std::int64_t ns) { sleep_ns(ns); }) {}

  void on_retrace() {
    limit_.on_retrace();
    if (stop_requested_)
      throw platform::RunAborted{"kelvo: stopped by the page", kStatusRunAborted};
    if (headless_) {
      player_.on_retrace();
      if (js_now_ms() - last_yield_ms_ >= kHeadlessYieldMs) {
        present(true);
        emscripten_sleep(0);
        last_yield_ms_ = js_now_ms();
      }
      return;
    }
    slept_ = false;
    pacer_.pace(s_.pc.machine.now());
    if (!slept_) emscripten_sleep(0);  // the page's turn, every frame
    const bool keys = take_keys();
    if (audio_) {
      audio_->consume_by_machine_time(s_.pc.machine.now());
      const std::uint32_t rate_hz = audio_->format().rate_hz;
      if (rate_hz != reported_rate_hz_) {
        reported_rate_hz_ = rate_hz;
        js_audio_format(int(rate_hz));
      }
      feed_device();
    }
    player_.on_retrace();
    if (keys) still_frames_ = 0;
    present(still_frames_ < kStillAfterFrames || limit_.frames() % kStillEveryFrames == 0);
  }

  void queue_key(const KeyEvent& e) { keys_.push_back(e); }
  void request_stop() { stop_requested_ = true; }
  void redraw() { shown_.pixels.clear(); }

  // Real time only: the card is slaved to the page's audio from the start.
  void attach_audio() {
    audio_ = std::make_unique<web::BrowserAudio>(kCardLeadMs);
    s_.pc.sound.follow_host(&audio_->link());
  }
  void detach_audio() {
    if (audio_) s_.pc.sound.follow_host(nullptr);
  }
  web::BrowserAudio* audio() { return audio_.get(); }

  // The page's audio device: started, and reporting what it played.
  void device_started() {
    if (!audio_) return;
    audio_->start_device(kDeviceQueueMs);
    feed_device();
  }
  void device_played(std::uint64_t frames) {
    if (!audio_) return;
    audio_->device_played(frames);
    feed_device();
  }

 private:
  void sleep_ns(std::int64_t ns) {
    slept_ = true;
    emscripten_sleep(unsigned(std::max<std::int64_t>(0, ns / 1'000'000)));
  }

  void feed_device() {
    const auto samples = audio_->top_up();
    if (!samples.empty()) js_audio_push(samples.data(), int(samples.size()), int(audio_->format().rate_hz));
  }

  bool take_keys() {
    if (keys_.empty()) return false;
    // Keys pressed while the program ran go in now, in order; the keyboard
    // buffers them as a real one would.
    for (const KeyEvent& e : keys_) {
      if (e.down) {
        s_.pc.keyboard.key_down(e.key, e.repeat);
        if (std::find(held_.begin(), held_.end(), e.key) == held_.end()) held_.push_back(e.key);
      } else if (auto it = std::find(held_.begin(), held_.end(), e.key); it != held_.end()) {
        held_.erase(it);
        s_.pc.keyboard.key_up(e.key);
      }
    }
    keys_.clear();
    return true;
  }

  void present(bool due) {
    if (!due) return;
    s_.pc.vga.render(frame_);
    if (frame_.width == shown_.width && frame_.height == shown_.height && frame_.pixels == shown_.pixels) {
      ++still_frames_;
      return;
    }
    still_frames_ = 0;
    shown_ = frame_;
    to_rgba(frame_, rgba_);
    js_present(rgba_.data(), frame_.width, frame_.height);
  }

  Session& s_;
  bool headless_;
  PageOutput output_;
  ScriptPlayer player_;
  FrameLimit limit_;
  RetracePacer pacer_;
  std::unique_ptr<web::BrowserAudio> audio_;
  std::uint32_t reported_rate_hz_ = 0;
  std::vector<KeyEvent> keys_;
  std::vector<platform::Key> held_;
  platform::Frame frame_;
  platform::Frame shown_;
  std::vector<std::uint8_t> rgba_;
  std::uint64_t still_frames_ = 0;
  double last_yield_ms_ = 0;
  bool slept_ = false;
  bool stop_requested_ = false;
};

// The page runs one reader at a time; the exported functions below reach it
// here. Host glue only: the program's own state lives in its Session.
struct PageHost {
  PageRun* run = nullptr;
  std::string messages;  // what the last run said on its error stream
};
PageHost& host() {
  static PageHost h;
  return h;
}

}  // namespace

extern "C" {

// Runs the reader on "/kelvo17.exe" with the options of `query` (the page's
// URL query); returns the exit status. Asynchronous: called by the page
// through ccall with {async: true}.
EMSCRIPTEN_KEEPALIVE int kelvo_run(const char* query) {
  std::ostringstream err;
  int status = kStatusUsage;
  ParseResult parsed = web::options_from_query(query);
  if (!parsed.ok()) {
    err << "kelvo: " << parsed.error << '\n';
  } else {
    const Options& options = parsed.options;
    auto session = start_session(options, platform::Clock::Mode::Virtual, err, [&](HostInputs& inputs) {
      // As the native headless reader: a fixed clock unless one is given.
      if (options.headless && !inputs.pc.clock_hms) inputs.pc.clock_hms = std::array<int, 3>{12, 0, 0};
    });
    if (session) {
      PageRun run(*session, options.headless, options.frame_limit());
      if (!options.headless && session->pc.sound.card()) run.attach_audio();
      host().run = &run;
      session->pc.vga.set_retrace_listener([&run] { run.on_retrace(); });
      status = run_program(*session, err);
      session->pc.vga.set_retrace_listener({});
      run.detach_audio();
      host().run = nullptr;
    }
  }
  host().messages = err.str();
  return status;
}

// What the last run printed (its causes of failure), for the page to show.
EMSCRIPTEN_KEEPALIVE const char* kelvo_messages() { return host().messages.c_str(); }

// A key went down or up (KeyboardEvent.code). Returns 1 when the reader uses
// the key (the page prevents the browser's own action), 0 for another PC
// key, -1 for a key the PC keyboard does not have.
EMSCRIPTEN_KEEPALIVE int kelvo_key(const char* code, int down, int repeat) {
  const auto key = web::pc_key_for_code(code);
  if (!key) return -1;
  if (host().run) host().run->queue_key({*key, down != 0, repeat != 0});
  return web::reader_uses(*key) ? 1 : 0;
}

// Ends the current run at its next retrace (another magazine is coming).
EMSCRIPTEN_KEEPALIVE void kelvo_stop() {
  if (host().run) host().run->request_stop();
}

// The canvas was resized or shown again: present the next frame even if unchanged.
EMSCRIPTEN_KEEPALIVE void kelvo_redraw() {
  if (host().run) host().run->redraw();
}

// The page's audio device started (after the user's first key or click):
// from now on the card follows it.
EMSCRIPTEN_KEEPALIVE void kelvo_audio_start() {
  if (host().run) host().run->device_started();
}

// The device played `frames` more of the card's frames.
EMSCRIPTEN_KEEPALIVE void kelvo_audio_played(double frames) {
  if (host().run && frames > 0) host().run->device_played(std::uint64_t(frames));
}

// Where a frame_w x frame_h frame goes in a window_w x window_h page: the
// native window's 4:3 picture at a whole factor. out: x, y, w, h.
EMSCRIPTEN_KEEPALIVE void kelvo_layout(int frame_w, int frame_h, int window_w, int window_h, int* out) {
  const MonitorLayout layout = layout_monitor(frame_w, frame_h, window_w, window_h);
  out[0] = layout.picture.x;
  out[1] = layout.picture.y;
  out[2] = layout.picture.w;
  out[3] = layout.picture.h;
}

}  // extern "C"
