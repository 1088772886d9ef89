// The Pro Audio Spectrum family (PAS, PAS+, PAS 16) at its fixed base 388h.
// The emulated card answers this part of its register map:
//
//   0B89h  interrupt status: bit 3 = sample buffer interrupt pending; a write clears it
//   0B8Ah  audio filter control: bit 6 gates the sample rate timer, bit 7 the buffer counter
//   0B8Bh  interrupt control: bits 0-4 enables (bit 3 sample buffer), bits 5-7 the
//          board revision (read-only: the detection's test)
//   0F8Ah  cross channel control: bit 4 output (DAC) on, bit 5 mono, bit 6 DMA requests on
//   1388h  sample rate timer (8254 counter 0): divisor of 1193180 Hz per frame, low then high
//   1389h  sample buffer counter (8254 counter 1): bytes per interrupt, low then high
//   138Bh  8254 control word (resets the low/high sequence of counter 0 or 1)
//   8389h  system configuration 2: bit 2 = 16-bit samples (PAS 16 only)
//   EC03h  chip revision: not decoded on the PAS (FFh), 02h on the PAS+, 0Ah on the
//          PAS 16 (bit 3: 16-bit codec)
//   F389h  jumper settings, read-only: low nibble IRQ, high nibble DMA channel
#pragma once

#include "platform/sound/sound_card.h"

namespace kelvo::platform {

class PasCard : public SoundCard {
 public:
  PasCard(Machine& machine, DmaController& dma, const SoundOptions& options);

  std::uint8_t port_in(std::uint16_t port) override;
  void port_out(std::uint16_t port, std::uint8_t value) override;

  std::uint8_t revision() const;

 protected:
  void block_end() override;

 private:
  void update_engine();

  std::uint8_t interrupt_control_ = 0, filter_control_ = 0, cross_channel_ = 0, config2_ = 0;
  bool pending_ = false;
  std::uint16_t rate_divisor_ = 0, buffer_count_ = 0;
  bool rate_high_next_ = false, count_high_next_ = false;
};

}  // namespace kelvo::platform
