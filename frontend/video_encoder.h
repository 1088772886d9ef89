// Host door: the FFmpeg side of --record, built as a module of its own
// (kelvo-record.so) that the reader loads only when it records. FFmpeg and
// the codec libraries behind it weigh some 14 MiB of private memory once
// loaded; a reader that never records does not pay it.
//
// A plain C interface, so that the module needs nothing of the reader: 640x480
// frames of 0xAARRGGBB pixels with their time, and the card's bytes with their
// format. Every call that can fail writes one line into `error` and returns 0.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct KelvoVideoEncoderApi {
  int version;  // kKelvoVideoEncoderVersion
  // .mkv, .mp4, .webm, .gif or .webp by the name's extension; nullptr on failure.
  void* (*open)(const char* path, char* error, std::size_t error_size);
  // One 640x480 frame shown from pts_us (microseconds, increasing); sound
  // that lags the frame by more than a tenth of a second is filled with silence.
  int (*frame)(void* encoder, const std::uint32_t* pixels, std::int64_t pts_us, char* error,
               std::size_t error_size);
  // Bytes the card played: unsigned 8-bit or signed 16-bit little-endian,
  // interleaved channels. A .gif or .webp takes none.
  int (*audio)(void* encoder, std::uint32_t rate_hz, std::uint8_t channels, std::uint8_t bits,
               const std::uint8_t* bytes, std::size_t size, char* error, std::size_t error_size);
  // Pads the sound to the end of the last frame, flushes, closes the file.
  int (*finish)(void* encoder, char* error, std::size_t error_size);
  void (*close)(void* encoder);
};

// The module's one exported symbol.
const KelvoVideoEncoderApi* kelvo_video_encoder_api();
}

inline constexpr int kKelvoVideoEncoderVersion = 1;
