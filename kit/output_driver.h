// The kit's output drivers (SDI), one per card family. A driver programs its
// card and the DMA controller to play the mixer's output buffer as an endless
// circular buffer, and tells the mixer how far the card has played.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/machine_names.h"
#include "platform/sound/card_output.h"
#include "kit/dsmi_records.h"

namespace kelvo::kit {

// The driver entries the program hands to bind_output_driver.
enum class DriverId : std::uint8_t { Sb, SbPro, Sb16, Pas };

class OutputDriver {
 public:
  OutputDriver(Machine& machine, const DsmiCardRecord& card) : m_(machine), card_(card) {}
  virtual ~OutputDriver() = default;

  // Chooses the rate nearest `requested_hz` (clamped to the card's range)
  // that the card can make, and the output format; returns the rate.
  virtual std::uint32_t set_rate(std::uint32_t requested_hz) = 0;
  // Starts the card on the buffer at physical `linear`, `bytes` long.
  void start(std::uint32_t linear, std::uint32_t bytes);
  // Byte offset in the buffer of the next byte the card will play.
  std::uint32_t play_position();
  void stop();

  const CardFormat& format() const { return format_; }
  const DsmiCardRecord& card() const { return card_; }
  bool running() const { return running_; }

 protected:
  virtual void start_card(std::uint32_t bytes) = 0;
  virtual void stop_card() = 0;
  virtual void acknowledge() = 0;
  // The DMA channel the samples go through (16-bit transfers: 5-7).
  virtual int dma_channel() const { return card_.dma; }

  Machine& m_;
  DsmiCardRecord card_;
  CardFormat format_;

 private:
  void program_dma(std::uint32_t linear, std::uint32_t bytes);
  std::uint32_t buffer_bytes_ = 0;
  bool running_ = false;
  FarPtr saved_vector_;
  std::uint8_t saved_mask_bit_ = 0;
};

std::unique_ptr<OutputDriver> make_output_driver(DriverId id, Machine& machine, const DsmiCardRecord& card);

}  // namespace kelvo::kit
