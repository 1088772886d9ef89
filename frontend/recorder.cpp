/*
 * Loads the encoder module at run time, checks its API version, and drives it. The constructor
 * opens the output file through the module and registers as a sink on the sound card. played
 * forwards each audio block. on_retrace renders the VGA picture, fits it to 640x480 and stamps it
 * with microseconds since the first retrace. finish flushes once. Impl holds the module's table,
 * its encoder handle and a buffer the module writes error text into.
 */
#include "frontend/recorder.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <vector>

#include "frontend/video_encoder.h"

#ifndef KELVO_RECORD_MODULE_BUILT
// Empty unless the build defines it, in which case the search skips this place.
#define KELVO_RECORD_MODULE_BUILT ""
#endif

namespace kelvo::frontend {
namespace {

constexpr const char* kModuleName = "kelvo-record.so";

// Lowercases what follows the last dot: "Run.MKV" gives "mkv", and a name without a dot gives "".
std::string extension(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The encoder module: beside the program (a build), in ../lib/kelvo (an
// installed copy), or where this build put it (the tests).
const KelvoVideoEncoderApi* load_encoder() {
  std::vector<std::filesystem::path> places;
  std::error_code ec;
  // If /proc/self/exe cannot be read, only the build path is tried.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    places.push_back(self.parent_path() / kModuleName);
    places.push_back(self.parent_path().parent_path() / "lib" / "kelvo" / kModuleName);
  }
  if (*KELVO_RECORD_MODULE_BUILT) places.emplace_back(KELVO_RECORD_MODULE_BUILT);
  std::string tried;
  for (const auto& place : places) {
    // Kept for the life of the process: encoders may still be open at exit.
    void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      tried += std::string(tried.empty() ? "" : "; ") + ::dlerror();
      continue;
    }
    using Entry = const KelvoVideoEncoderApi* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(module, "kelvo_video_encoder_api"));
    const KelvoVideoEncoderApi* api = entry ? entry() : nullptr;
    // The version must match exactly; otherwise the search goes on to the next place.
    if (api && api->version == kKelvoVideoEncoderVersion) return api;
    tried += "; " + place.string() + ": not a Kelvo encoder of this version";
  }
  // `tried` holds every place's failure, separated by "; ".
  throw RecordError("--record: cannot load the encoder module (" + tried + ")");
}

}  // namespace

bool recordable(const std::string& path) {
  const std::string ext = extension(path);
  return ext == "mkv" || ext == "mp4" || ext == "webm" || ext == "gif" || ext == "webp";
}

struct Recorder::Impl {
  const KelvoVideoEncoderApi* api = nullptr;
  void* encoder = nullptr;
  std::uint64_t frames = 0;
  // -1 until the first retrace, whose machine time becomes the video's time 0.
  std::int64_t start_us = -1;
  bool finished = false;
  platform::Frame scanned;
  // The module writes a NUL-terminated message here, and check throws it as a RecordError.
  std::array<char, 512> error{};

  ~Impl() {
    if (encoder) api->close(encoder);
  }
  void check(int ok) {
    if (!ok) throw RecordError(error.data());
  }
};

// If add_sink throws, the Recorder destructor does not run, but impl_'s destructor still closes
// the open encoder.
Recorder::Recorder(const std::string& path, platform::PC& pc) : impl_(std::make_unique<Impl>()), pc_(pc) {
  if (!recordable(path))
    throw RecordError("--record: '" + path + "' is no .mkv, .mp4, .webm, .gif or .webp file");
  Impl& m = *impl_;
  m.api = load_encoder();
  m.encoder = m.api->open(path.c_str(), m.error.data(), m.error.size());
  if (!m.encoder) throw RecordError(m.error.data());
  // Without a card, no sink is registered and played is never called from it.
  if (pc_.sound.card()) pc_.sound.card()->add_sink(this);
}

Recorder::~Recorder() {
  // The sink is removed before finishing, so no audio reaches an encoder that is being flushed.
  if (pc_.sound.card()) pc_.sound.card()->remove_sink(this);
  if (!impl_->finished) {
    try {
      finish();
    } catch (const RecordError&) {
      // Nothing more can be said from a destructor; finish() throws where it can be heard.
    }
  }
}

std::uint64_t Recorder::frames() const { return impl_->frames; }

void Recorder::played(const platform::CardFormat& format, std::span<const std::uint8_t> bytes) {
  Impl& m = *impl_;
  if (m.finished) return;
  m.check(m.api->audio(m.encoder, format.rate_hz, format.channels, format.bits, bytes.data(), bytes.size(),
                       m.error.data(), m.error.size()));
}

void Recorder::on_retrace() {
  Impl& m = *impl_;
  if (m.finished) return;
  // Dividing machine time by 10^6 gives the microsecond stamp the module takes.
  const std::int64_t now_us = std::int64_t(pc_.machine.now() / 1000000);
  if (m.start_us < 0) m.start_us = now_us;
  pc_.vga.render(m.scanned);
  const platform::Frame* frame = &m.scanned;
  platform::Frame fitted;
  // A 720x400 text frame is fitted to 640x480; a frame already 640x480 passes straight through.
  if (m.scanned.width != kRecordWidth || m.scanned.height != kRecordHeight) {
    fitted = fit_frame(m.scanned, kRecordWidth, kRecordHeight);
    frame = &fitted;
  }
  m.check(m.api->frame(m.encoder, frame->pixels.data(), now_us - m.start_us, m.error.data(), m.error.size()));
  ++m.frames;
}

void Recorder::finish() {
  Impl& m = *impl_;
  if (m.finished) return;
  // Set before the module's finish runs, so a failing finish is never retried by the destructor or
  // a second call.
  m.finished = true;
  m.check(m.api->finish(m.encoder, m.error.data(), m.error.size()));
}

}  // namespace kelvo::frontend
