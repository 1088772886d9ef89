// A RIFF WAVE file of what the card played, header patched when it closes.
//
// Host door: writes the WAV file on the host.
#pragma once

#include <fstream>
#include <string>

#include "platform/sound/card_output.h"

namespace kelvo::platform {

class WavWriter : public OutputSink {
 public:
  explicit WavWriter(std::string path);
  ~WavWriter() override;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool ok() const { return ok_; }
  // The file holds one format: a change of format starts the recording
  // again in the new one, so a card's short test transfer at detection
  // (8-bit mono on the SB Pro) gives way to the music that follows it.
  void played(const CardFormat& format, std::span<const std::uint8_t> bytes) override;
  void finish();

 private:
  void write_header();
  std::string path_;
  std::ofstream out_;
  CardFormat format_;
  bool have_format_ = false, ok_ = false, finished_ = false;
  std::uint64_t data_bytes_ = 0;
};

}  // namespace kelvo::platform
