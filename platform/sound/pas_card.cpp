/*
 * Emulates the Pro Audio Spectrum registers on top of the SoundCard DAC engine. Writes to the
 * filter and cross channel registers call update_engine(), which starts a DMA stream only when the
 * card is fully enabled, and stops it otherwise. The rate divisor and buffer count are latched a
 * byte at a time, and the engine reads them only at the moment it starts. block_end() sets the
 * pending flag that port 0B89h reports and clears. It raises the interrupt only if the sample
 * buffer enable is set.
 */
#include "platform/sound/pas_card.h"

namespace kelvo::platform {

namespace {
constexpr std::uint32_t kPasTimerHz = 1'193'180;
}

PasCard::PasCard(Machine& machine, DmaController& dma, const SoundOptions& options)
    : SoundCard(machine, dma, options) {
  for (std::uint16_t p : {0x0B89, 0x0B8A, 0x0B8B, 0x0F8A, 0x1388, 0x1389, 0x138B, 0x8389, 0xEC03, 0xF389})
    m_.attach_ports(p, p, this);
  set_speaker(true);
}

std::uint8_t PasCard::revision() const {
  switch (options_.card) {
    case CardKind::Pas: return 1;
    case CardKind::PasPlus: return 2;
    // Every kind other than Pas and PasPlus, the PAS 16 included, reads as revision 3.
    default: return 3;
  }
}

std::uint8_t PasCard::port_in(std::uint16_t port) {
  switch (port) {
    case 0x0B89: return pending_ ? 0x08 : 0x00;
    case 0x0B8A: return filter_control_;
    // The enables share the byte with the revision: for example, a PasPlus with enables 08h reads
    // 08h | (2 << 5) = 48h.
    case 0x0B8B: return std::uint8_t((interrupt_control_ & 0x1F) | (revision() << 5));
    case 0x0F8A: return cross_channel_;
    case 0x8389: return config2_;
    case 0xEC03:
      if (options_.card == CardKind::Pas) return 0xFF;
      return options_.card == CardKind::Pas16 ? 0x0A : 0x02;
    // For example, IRQ 7 on DMA 1 reads 17h.
    case 0xF389: return std::uint8_t((options_.irq & 0x0F) | (options_.dma << 4));
    default: return 0xFF;
  }
}

void PasCard::port_out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x0B89: pending_ = false; return;
    case 0x0B8A: filter_control_ = value; update_engine(); return;
    case 0x0B8B: interrupt_control_ = value & 0x1F; return;
    case 0x0F8A: cross_channel_ = value; update_engine(); return;
    case 0x1388:
      // Bytes alternate low then high: writing 34h and then 12h leaves the divisor at 1234h.
      rate_divisor_ = rate_high_next_ ? std::uint16_t((rate_divisor_ & 0xFF) | (value << 8))
                                      : std::uint16_t((rate_divisor_ & 0xFF00) | value);
      rate_high_next_ = !rate_high_next_;
      return;
    case 0x1389:
      buffer_count_ = count_high_next_ ? std::uint16_t((buffer_count_ & 0xFF) | (value << 8))
                                       : std::uint16_t((buffer_count_ & 0xFF00) | value);
      count_high_next_ = !count_high_next_;
      return;
    case 0x138B:
      // The top two bits of the control word pick the counter whose sequence goes back to its low
      // byte.
      if ((value >> 6) == 0) rate_high_next_ = false;
      if ((value >> 6) == 1) count_high_next_ = false;
      return;
    case 0x8389:
      // Only bit 2 is kept, and only on the PAS 16; on other cards the register keeps reading 0.
      if (options_.card == CardKind::Pas16) config2_ = value & 0x04;
      return;
    default: return;
  }
}

void PasCard::update_engine() {
  // The nonzero divisor also guards the division when the rate is computed below.
  const bool on = (cross_channel_ & 0x50) == 0x50 && (filter_control_ & 0x40) && rate_divisor_ != 0;
  if (!on) {
    if (playing()) dac_stop();
    return;
  }
  // A running stream keeps its format: new rate, count, mono or width settings take effect only
  // after the engine is stopped and started again.
  if (playing()) return;
  CardFormat f;
  f.channels = (cross_channel_ & 0x20) ? 1 : 2;
  f.bits = (config2_ & 0x04) ? 16 : 8;
  // For example, a divisor of 27 gives 1193180 / 27 = 44191 Hz (truncated).
  f.rate_hz = kPasTimerHz / rate_divisor_;
  // A count of 0 stands for 65536 bytes.
  const std::uint32_t block = buffer_count_ ? buffer_count_ : 0x10000;
  dac_start(f, options_.dma, block, true);
}

void PasCard::block_end() {
  // With the buffer counter gated off, a block end neither sets pending nor interrupts.
  if (!(filter_control_ & 0x80)) return;
  pending_ = true;
  if (interrupt_control_ & 0x08) m_.raise_irq(options_.irq);
}

}  // namespace kelvo::platform
