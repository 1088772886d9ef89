// Host door: video of a run with its sound, through FFmpeg's libraries.
//
// One video frame per vertical retrace, stamped with the machine time of the
// retrace (so the frame rate is the mode's refresh rate, 70 Hz at the DOS
// prompt, 59.94 Hz in the reader), every frame at 640x480: the reader's own
// picture, and the 4:3 picture of the 720x400 and 640x400 modes (nearest
// neighbour). The sound is what the card played, resampled to 48 kHz stereo;
// where the card plays nothing (before the music starts, --sound none) the
// track is silent, so sound and picture stay the same length.
//
//   .mkv   H.264 lossless RGB (libx264rgb) with FLAC: frames exactly as shown
//   .mp4   H.264 (yuv420p) with AAC, for sharing
//   .webm  VP9 with Opus
//   .gif   silent, each frame with its own palette of the colours it has,
//          changes at most every 2/100 s (gif_frames.h): frames exactly as shown
//   .webp  silent, lossless (libwebp_anim, where FFmpeg was built with it)
// Encoders run single-threaded and bit-exact: a headless recording is the
// same file on every run.
#pragma once

#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "frontend/frame_fit.h"
#include "platform/pc.h"
#include "platform/sound/card_output.h"
#include "platform/vga/frame.h"

namespace kelvo::frontend {

class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kRecordWidth = 640;
inline constexpr int kRecordHeight = 480;
inline constexpr int kRecordRateHz = 48000;

// Whether a file name's extension names a container the recorder writes.
bool recordable(const std::string& path);

class Recorder final : public platform::OutputSink {
 public:
  // Creates the file and listens to the PC's card. Throws RecordError.
  Recorder(const std::string& path, platform::PC& pc);
  ~Recorder() override;  // finishes the file if finish() was not called
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // At every retrace: the frame the VGA shows now, and sound up to now.
  void on_retrace();
  // Flushes the encoders and closes the file. Throws RecordError.
  void finish();
  std::uint64_t frames() const;

  void played(const platform::CardFormat& format, std::span<const std::uint8_t> bytes) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  platform::PC& pc_;
};

}  // namespace kelvo::frontend
