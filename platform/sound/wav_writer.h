// A RIFF WAVE file of what the card played.
//
// The header is brought up to date after every block of samples, so the
// file is a valid WAV of everything recorded so far at any moment: a run
// killed by a second Ctrl+C, or a disk that fills up, leaves a file that
// plays what was written. Every write is checked; the first failure stops
// the recording and is kept for the front end to report.
//
// A pipe (/dev/stdout into a player) cannot be rewound: there the header
// goes out once, before the first samples, with the largest sizes, as
// streaming WAV readers expect.
//
// Host door: writes the WAV file on the host.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sound/card_output.h"

namespace kelvo::platform {

class WavWriter : public OutputSink {
 public:
  // The largest data chunk a WAV's 32-bit sizes can describe.
  static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFu - 36;

  explicit WavWriter(std::string path);
  ~WavWriter() override;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool ok() const { return failure_.empty(); }
  // Why the recording stopped short ("No space left on device"); empty
  // while every byte has been written.
  const std::string& failure() const { return failure_; }
  std::uint64_t data_bytes() const { return data_bytes_; }

  // The file holds one format: a change of format starts the recording
  // again in the new one, so a card's short test transfer at detection
  // (8-bit mono on the SB Pro) gives way to the music that follows it. A
  // pipe cannot be rewound: there the first format stays and bytes of
  // another are dropped.
  void played(const CardFormat& format, std::span<const std::uint8_t> bytes) override;
  // Writes the header a last time and closes the file; ok() says whether
  // everything arrived.
  void finish();

 private:
  void write_all(const std::uint8_t* data, std::size_t size);
  void write_header();
  void fail(const std::string& why);
  void write_streaming_header();

  std::string path_;
  int fd_ = -1;
  CardFormat format_;
  bool have_format_ = false;
  bool streaming_ = false;  // a pipe or terminal: written once, never rewound
  std::string failure_;
  std::uint64_t data_bytes_ = 0;
};

}  // namespace kelvo::platform
