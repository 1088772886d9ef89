// The sound card in the machine (or none) and the DMA controller it plays
// through. The card's output goes
// to any number of sinks: a WAV file (--wav), an in-memory capture (tests),
// the host's audio device (the window front end).
#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/sound/card_output.h"
#include "platform/sound/dma.h"
#include "platform/sound/sound_card.h"
#include "platform/sound/sound_options.h"

namespace kelvo::platform {

class HostAudioLink;
class WavWriter;

// Keeps every byte the card plays, with its format (tests, renders).
class CaptureSink : public OutputSink {
 public:
  void played(const CardFormat& format, std::span<const std::uint8_t> bytes) override {
    format_ = format;
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take() { return std::exchange(bytes_, {}); }
  // The first n bytes (or all there are), leaving the rest.
  std::vector<std::uint8_t> take_front(std::size_t n) {
    n = std::min(n, bytes_.size());
    std::vector<std::uint8_t> front(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(n));
    bytes_.erase(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(n));
    return front;
  }
  const CardFormat& format() const { return format_; }

 private:
  CardFormat format_;
  std::vector<std::uint8_t> bytes_;
};

class SoundHardware {
 public:
  SoundHardware(Machine& machine, const SoundOptions& options);
  ~SoundHardware();
  SoundHardware(const SoundHardware&) = delete;
  SoundHardware& operator=(const SoundHardware&) = delete;

  const SoundOptions& options() const { return options_; }
  // The (first) card, or nullptr for --sound none.
  SoundCard* card() { return cards_.empty() ? nullptr : cards_.front().get(); }
  // Every card in the machine, in the order --sound named them. They share
  // the sinks: only a card that is playing delivers anything.
  const std::vector<std::unique_ptr<SoundCard>>& cards() const { return cards_; }
  // The first card of that kind, or nullptr.
  SoundCard* card_of(CardKind kind);
  DmaController& dma() { return dma_; }

  // Writes everything the card plays from now on into a WAV file at the
  // card's rate and format. Empty when recording, else why the file
  // cannot be created.
  std::string record_wav(const std::string& path);
  // Closes the WAV file (also done when the machine goes away). Empty when
  // every sample arrived, else why the recording stopped short.
  std::string finish_recording();
  // Slaves the card's clock to the host's audio device (nullptr: the machine clock).
  void follow_host(HostAudioLink* link);

 private:
  SoundOptions options_;
  DmaController dma_;
  std::vector<std::unique_ptr<SoundCard>> cards_;
  std::unique_ptr<WavWriter> wav_;
};

}  // namespace kelvo::platform
