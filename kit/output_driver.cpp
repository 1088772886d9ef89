/*
 * Drives two card families to play the mixer's circular buffer without end. set_rate picks a rate
 * the card can make and fills format_; start then hooks the card's interrupt on the master
 * controller, programs the DMA controller for auto-initialised reads over the whole buffer, and
 * only then starts the card through the family's start_card. play_position reads the DMA count
 * back to tell how far the card has played, and stop undoes start in reverse, restoring the saved
 * vector and mask bit.
 */
#include "kit/output_driver.h"

#include <algorithm>

#include "kit/detection.h"

namespace kelvo::kit {

namespace {

// Page registers indexed by channel number within its controller: the first table for channels
// 0-3, the second for 4-7.
constexpr std::uint8_t kLowPage[4] = {0x87, 0x83, 0x81, 0x82};
constexpr std::uint8_t kHighPage[4] = {0x8F, 0x8B, 0x89, 0x8A};

std::uint32_t clamp_rate(std::uint32_t hz, const DsmiCardRecord& c) {
  // When the record's maximum lies below its minimum, the upper bound is raised to the minimum so
  // std::clamp's precondition holds and the minimum is chosen.
  return std::clamp<std::uint32_t>(hz, c.min_rate_hz, std::max(c.min_rate_hz, c.max_rate_hz));
}

class SbFamilyDriver : public OutputDriver {
 public:
  SbFamilyDriver(Machine& m, const DsmiCardRecord& c, DriverId id) : OutputDriver(m, c), id_(id) {}

  std::uint32_t set_rate(std::uint32_t requested_hz) override {
    const std::uint32_t hz = clamp_rate(requested_hz, card_);
    format_.channels = id_ == DriverId::Sb ? 1 : 2;
    format_.bits = id_ == DriverId::Sb16 ? 16 : 8;
    if (id_ == DriverId::Sb16) {
      format_.rate_hz = hz;
    } else {
      // The time constant counts microseconds per sample, both channels in stereo.
      const std::uint32_t per_sample_us = std::max<std::uint32_t>(1, 1'000'000 / (hz * format_.channels));
      time_constant_ = std::uint8_t(256 - std::min<std::uint32_t>(per_sample_us, 256));
      format_.rate_hz = 1'000'000 / (256 - time_constant_) / format_.channels;
    }
    return format_.rate_hz;
  }

 protected:
  int dma_channel() const override { return card_.dma; }

  void start_card(std::uint32_t bytes) override {
    const std::uint16_t p = card_.port;
    dsp_reset(m_, p);
    dsp_write(m_, p, 0xD1);
    // Two interrupts per pass over the buffer.
    const std::uint32_t half = bytes / 2;
    if (id_ == DriverId::Sb16) {
      dsp_write(m_, p, 0x41);
      dsp_write(m_, p, std::uint8_t(format_.rate_hz >> 8));
      dsp_write(m_, p, std::uint8_t(format_.rate_hz));
      // Counts 16-bit samples in half the buffer, less one: 8192 bytes give 4096 per half and
      // 2047.
      const std::uint32_t samples = half / 2 - 1;
      dsp_write(m_, p, 0xB6);  // 16-bit output, auto-init
      dsp_write(m_, p, 0x30);  // signed stereo
      dsp_write(m_, p, std::uint8_t(samples));
      dsp_write(m_, p, std::uint8_t(samples >> 8));
      return;
    }
    if (id_ == DriverId::SbPro) {
      // The stereo switch of the mixer chip: on for as long as the music plays.
      m_.out8(std::uint16_t(p + 4), 0x0E);
      const std::uint8_t v = m_.in8(std::uint16_t(p + 5));
      m_.out8(std::uint16_t(p + 4), 0x0E);
      m_.out8(std::uint16_t(p + 5), std::uint8_t(v | 0x02));
    }
    // The 8-bit members take the time constant and a block of half the buffer less one byte; Sb
    // and the stereo member then start output with different commands.
    dsp_write(m_, p, 0x40);
    dsp_write(m_, p, time_constant_);
    dsp_write(m_, p, 0x48);
    dsp_write(m_, p, std::uint8_t(half - 1));
    dsp_write(m_, p, std::uint8_t((half - 1) >> 8));
    dsp_write(m_, p, id_ == DriverId::Sb ? 0x1C : 0x90);
  }

  void stop_card() override {
    const std::uint16_t p = card_.port;
    dsp_write(m_, p, id_ == DriverId::Sb16 ? 0xD9 : 0xDA);
    dsp_write(m_, p, 0xD3);
    dsp_reset(m_, p);
  }

  void acknowledge() override {
    // Reading the status port acknowledges the card; 16-bit transfers use a different port from
    // 8-bit ones.
    m_.in8(std::uint16_t(card_.port + (id_ == DriverId::Sb16 ? 0x0F : 0x0E)));
  }

 private:
  DriverId id_;
  std::uint8_t time_constant_ = 0;
};

class PasDriver : public OutputDriver {
 public:
  using OutputDriver::OutputDriver;

  std::uint32_t set_rate(std::uint32_t requested_hz) override {
    const std::uint32_t hz = clamp_rate(requested_hz, card_);
    // The divisor is rounded down, so the real rate is at or above the request: 44100 Hz gives
    // divisor 27 and 44191 Hz.
    divisor_ = std::uint16_t(std::clamp<std::uint32_t>(kTimerHz / hz, 1, 0xFFFF));
    format_.rate_hz = kTimerHz / divisor_;
    format_.channels = 2;
    format_.bits = card_.sample_bytes == 2 ? 16 : 8;
    return format_.rate_hz;
  }

 protected:
  void start_card(std::uint32_t bytes) override {
    m_.out8(0x0F8A, 0x00);
    m_.out8(0x0B8A, 0x00);
    if (format_.bits == 16) m_.out8(0x8389, 0x04);
    m_.out8(0x138B, 0x36);
    m_.out8(0x1388, std::uint8_t(divisor_));
    m_.out8(0x1388, std::uint8_t(divisor_ >> 8));
    const std::uint32_t half = bytes / 2;
    m_.out8(0x138B, 0x74);
    m_.out8(0x1389, std::uint8_t(half));
    m_.out8(0x1389, std::uint8_t(half >> 8));
    m_.out8(0x0B8B, std::uint8_t(m_.in8(0x0B8B) | 0x08));
    m_.out8(0x0B8A, 0xC0);
    m_.out8(0x0F8A, 0x50);  // output on, stereo, DMA requests on
  }

  void stop_card() override {
    m_.out8(0x0F8A, 0x00);
    m_.out8(0x0B8A, 0x00);
    m_.out8(0x0B8B, std::uint8_t(m_.in8(0x0B8B) & ~0x08));
    m_.out8(0x0B89, 0x00);
  }

  void acknowledge() override { m_.out8(0x0B89, 0x00); }

 private:
  static constexpr std::uint32_t kTimerHz = 1'193'180;
  std::uint16_t divisor_ = 1;
};

}  // namespace

// Channels 4-7 belong to the second controller, which counts 16-bit words, so address and count
// are halved there; both controllers take the count less one. Example: channel 5, linear 12340h,
// 4096 bytes gives ports C4h and C6h, address 91A0h, count 2047, page 01h. The page register is
// written once, so the buffer must stay inside one page.
void OutputDriver::program_dma(std::uint32_t linear, std::uint32_t bytes) {
  const int ch = dma_channel();
  const bool words = ch >= 4;
  const int c = ch & 3;
  const std::uint16_t mask_port = words ? 0xD4 : 0x0A;
  const std::uint16_t mode_port = words ? 0xD6 : 0x0B;
  const std::uint16_t ff_port = words ? 0xD8 : 0x0C;
  const std::uint16_t addr_port = words ? std::uint16_t(0xC0 + 4 * c) : std::uint16_t(2 * c);
  const std::uint16_t count_port = words ? std::uint16_t(0xC2 + 4 * c) : std::uint16_t(2 * c + 1);
  const std::uint16_t address = words ? std::uint16_t((linear >> 1) & 0xFFFF) : std::uint16_t(linear & 0xFFFF);
  const std::uint16_t count = std::uint16_t((words ? bytes / 2 : bytes) - 1);
  // Masked while programmed and unmasked last; clearing the flip-flop makes each register take its
  // low byte first.
  m_.out8(mask_port, std::uint8_t(0x04 | c));
  m_.out8(ff_port, 0);
  m_.out8(mode_port, std::uint8_t(0x58 | c));  // single mode, auto-init, read from memory
  m_.out8(addr_port, std::uint8_t(address));
  m_.out8(addr_port, std::uint8_t(address >> 8));
  m_.out8(count_port, std::uint8_t(count));
  m_.out8(count_port, std::uint8_t(count >> 8));
  m_.out8(words ? kHighPage[c] : kLowPage[c], std::uint8_t(linear >> 16));
  m_.out8(mask_port, std::uint8_t(c));
}

void OutputDriver::start(std::uint32_t linear, std::uint32_t bytes) {
  if (running_ || card_.irq > 7) return;
  buffer_bytes_ = bytes;
  // The card's interrupt: acknowledged at the card and the controller. The
  // mixer does not need it, since it reads the DMA count, but an
  // unacknowledged card would stop raising its line.
  const std::uint8_t vector = std::uint8_t(8 + card_.irq);
  const bool was_enabled = m_.interrupts_enabled();
  // Interrupts stay off while vector and mask change, so the card cannot interrupt into a
  // half-installed handler; the caller's flag is restored after.
  m_.cli();
  saved_vector_ = m_.get_vector(vector);
  m_.set_vector(vector, m_.install_native(layout::kCodeSegment, "card irq", [this](Regs&) {
                  acknowledge();
                  // Non-specific end of interrupt to the master controller.
                  m_.out8(0x20, 0x20);
                }));
  const std::uint8_t mask = m_.in8(0x21);
  // Only the card's own bit is kept, so stop restores it without disturbing other lines.
  saved_mask_bit_ = std::uint8_t(mask & (1u << card_.irq));
  m_.out8(0x21, std::uint8_t(mask & ~(1u << card_.irq)));
  if (was_enabled) m_.sti();
  program_dma(linear, bytes);
  start_card(bytes);
  running_ = true;
}

std::uint32_t OutputDriver::play_position() {
  if (!running_) return 0;
  const int ch = dma_channel();
  const bool words = ch >= 4;
  const int c = ch & 3;
  const std::uint16_t count_port = words ? std::uint16_t(0xC2 + 4 * c) : std::uint16_t(2 * c + 1);
  m_.out8(words ? 0xD8 : 0x0C, 0);
  const std::uint8_t lo = m_.in8(count_port);
  const std::uint8_t hi = m_.in8(count_port);
  // The current count is transfers left less one: an 8-bit channel on 8192 bytes reading 4095 has
  // 4096 bytes left, position 4096. Right after auto-initialisation the count is the full buffer
  // less one, giving 0.
  const std::uint32_t left = (std::uint32_t((hi << 8) | lo) + 1) * (words ? 2 : 1);
  return left >= buffer_bytes_ ? 0 : buffer_bytes_ - left;
}

void OutputDriver::stop() {
  if (!running_) return;
  // The card stops first so it no longer requests data, then the channel is masked, then mask bit
  // and vector are restored.
  stop_card();
  const int ch = dma_channel();
  m_.out8(ch >= 4 ? 0xD4 : 0x0A, std::uint8_t(0x04 | (ch & 3)));
  const bool was_enabled = m_.interrupts_enabled();
  m_.cli();
  const std::uint8_t mask = m_.in8(0x21);
  m_.out8(0x21, std::uint8_t((mask & ~(1u << card_.irq)) | saved_mask_bit_));
  m_.set_vector(std::uint8_t(8 + card_.irq), saved_vector_);
  if (was_enabled) m_.sti();
  running_ = false;
}

std::unique_ptr<OutputDriver> make_output_driver(DriverId id, Machine& machine, const DsmiCardRecord& card) {
  // Every id other than Pas gets the SB family driver, which tells its members apart by id.
  if (id == DriverId::Pas) return std::make_unique<PasDriver>(machine, card);
  return std::make_unique<SbFamilyDriver>(machine, card, id);
}

}  // namespace kelvo::kit

