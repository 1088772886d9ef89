/*
 * Emulates the Sound Blaster DSP and mixer across sixteen ports from the configured base. Bytes
 * written to the command port go through dsp_write(), which gathers argument_count() bytes before
 * run_command() acts on them. Replies queue in out_ and are read one at a time from the data port.
 * Transfers start through start_8bit() or start_sb16() into dac_start(). block_end() flags the
 * 8-bit or 16-bit interrupt as pending, and a read of the matching acknowledge port or of mixer
 * register 82h reports or clears it.
 */
#include "platform/sound/sb_card.h"

namespace kelvo::platform {

SbCard::SbCard(Machine& machine, DmaController& dma, const SoundOptions& options)
    : SoundCard(machine, dma, options) {
  m_.attach_ports(options.port, std::uint16_t(options.port + 0x0F), this);
  reset_mixer();
}

std::uint16_t SbCard::dsp_version() const {
  switch (options_.card) {
    case CardKind::Sb: return 0x0201;
    case CardKind::SbPro: return 0x0302;
    default: return 0x0405;
  }
}

void SbCard::reset_mixer() {
  mixer_.fill(0);
  mixer_[0x04] = 0x99;
  mixer_[0x0E] = 0x00;  // mono, filter on
  mixer_[0x22] = 0x99;
  if (is_sb16()) {
    const std::uint8_t irq_bits[8] = {0, 0, 0x01, 0, 0, 0x02, 0, 0x04};
    // Only IRQs 2, 5 and 7 have a bit here; any other leaves the register 0.
    mixer_[0x80] = irq_bits[options_.irq & 7];
    // One bit per DMA channel: for example, DMA 1 and high DMA 5 give 22h.
    mixer_[0x81] = std::uint8_t((1u << (options_.dma & 7)) | (1u << (options_.high_dma & 7)));
  }
}

void SbCard::reset_dsp() {
  dac_stop();
  out_.clear();
  // After a reset the queue holds only AAh, the byte a reset answers with.
  out_.push_back(0xAA);
  // -1 means the next byte written is a command, not an argument.
  args_want_ = -1;
  args_have_ = 0;
  set_speaker(false);
  sb16_rate_hz_ = 0;
  pending8_ = pending16_ = false;
}

std::uint8_t SbCard::port_in(std::uint16_t port) {
  switch (port - options_.port) {
    case 0x04: return has_mixer() ? mixer_index_ : 0xFF;
    case 0x05:
      if (!has_mixer()) return 0xFF;
      // Register 82h is computed from the pending flags rather than stored: bit 0 is 8-bit, bit 1
      // is 16-bit.
      if (mixer_index_ == 0x82) return std::uint8_t((pending8_ ? 1 : 0) | (pending16_ ? 2 : 0));
      return mixer_[mixer_index_];
    case 0x0A: {
      if (out_.empty()) return 0xFF;
      const std::uint8_t v = out_.front();
      out_.pop_front();
      return v;
    }
    case 0x0C: return 0x7F;  // never busy
    case 0x0E:
      pending8_ = false;
      // Bit 7 set means a reply waits in out_. This read also acknowledges the 8-bit interrupt.
      return out_.empty() ? 0x7F : 0xFF;
    case 0x0F:
      if (!is_sb16()) return 0xFF;
      pending16_ = false;
      return 0xFF;
    default: return 0xFF;
  }
}

void SbCard::port_out(std::uint16_t port, std::uint8_t value) {
  switch (port - options_.port) {
    case 0x04:
      if (has_mixer()) mixer_index_ = value;
      return;
    case 0x05:
      if (!has_mixer()) return;
      // Any write to index 0 resets the mixer, whatever the value.
      if (mixer_index_ == 0x00) {
        reset_mixer();
      } else if (mixer_index_ < 0x80 || (is_sb16() && mixer_index_ <= 0x81)) {
        mixer_[mixer_index_] = value;
      }
      return;
    case 0x06:
      // A reset happens on the falling edge: a 1 followed by a 0. A lone 0 does nothing.
      if (value & 1) {
        reset_high_ = true;
      } else if (reset_high_) {
        reset_high_ = false;
        reset_dsp();
      }
      return;
    case 0x0C: dsp_write(value); return;
    default: return;
  }
}

int SbCard::argument_count(std::uint8_t c) const {
  // Outside the SB16, these commands take no arguments and run_command() ignores them.
  if (c >= 0xB0 && c <= 0xCF) return is_sb16() ? 3 : 0;
  switch (c) {
    case 0x10: case 0x40: case 0xE0: case 0xE4: return 1;
    case 0x14: case 0x48: return 2;
    case 0x41: return is_sb16() ? 2 : 0;
    default: return 0;
  }
}

void SbCard::dsp_write(std::uint8_t value) {
  if (args_want_ < 0) {
    command_ = value;
    args_want_ = argument_count(value);
    args_have_ = 0;
  } else {
    args_[std::size_t(args_have_++)] = value;
  }
  // A command with no arguments runs at once, because both counts are 0.
  if (args_have_ == args_want_) {
    args_want_ = -1;
    run_command();
  }
}

std::uint32_t SbCard::time_constant_rate() const {
  // The time constant counts a 1 MHz clock per sample (per channel in stereo).
  return 1'000'000u / (256u - time_constant_);
}

void SbCard::start_8bit(bool auto_init, std::uint32_t bytes, bool stereo_by_mixer) {
  CardFormat f;
  f.bits = 8;
  f.channels = (stereo_by_mixer && has_mixer() && (mixer_[0x0E] & 0x02)) ? 2 : 1;
  const std::uint32_t rate = (is_sb16() && sb16_rate_hz_) ? sb16_rate_hz_ : time_constant_rate();
  // Only the time constant counts per channel: stereo with constant 211 gives 1000000 / 45 =
  // 22222, halved to 11111 Hz per frame.
  f.rate_hz = (is_sb16() && sb16_rate_hz_) ? rate : rate / f.channels;
  dma16_ = false;
  dac_start(f, options_.dma, bytes, auto_init);
}

void SbCard::start_sb16(std::uint8_t command, std::uint8_t mode, std::uint32_t samples) {
  if (command & 0x08) return;  // recording: no input here
  CardFormat f;
  f.bits = (command & 0xF0) == 0xB0 ? 16 : 8;
  f.channels = (mode & 0x20) ? 2 : 1;
  f.rate_hz = sb16_rate_hz_ ? sb16_rate_hz_ : time_constant_rate();
  dma16_ = f.bits == 16;
  // The SB16 counts its block in samples of the transfer's width.
  const std::uint32_t bytes = samples * (f.bits / 8);
  dac_start(f, dma16_ ? options_.high_dma : options_.dma, bytes, (command & 0x04) != 0);
}

void SbCard::run_command() {
  // Argument words arrive low byte first.
  const auto word = [&](int lo) { return std::uint32_t(args_[std::size_t(lo)] | (args_[std::size_t(lo + 1)] << 8)); };
  const std::uint8_t c = command_;
  if (is_sb16() && c >= 0xB0 && c <= 0xCF) {
    // args_[0] is the mode byte, and args_[1..2] hold the count minus one.
    start_sb16(c, args_[0], word(1) + 1);
    return;
  }
  switch (c) {
    case 0x10: break;  // direct output of one sample: inaudible in a block stream
    case 0x14: start_8bit(false, word(0) + 1, true); break;
    case 0x1C:
      // Auto-init uses the length last set by command 48h, plus one.
      start_8bit(true, std::uint32_t(block_size_) + 1, true);
      break;
    case 0x90:
      if (dsp_version() >= 0x0201) start_8bit(true, std::uint32_t(block_size_) + 1, true);
      break;
    // Setting a time constant discards any rate set by command 41h.
    case 0x40: time_constant_ = args_[0]; sb16_rate_hz_ = 0; break;
    // Unlike the other words, this one comes high byte first: ACh, 44h gives 44100 Hz.
    case 0x41: sb16_rate_hz_ = (std::uint32_t(args_[0]) << 8) | args_[1]; break;
    case 0x48: block_size_ = std::uint16_t(word(0)); break;
    case 0xD0: case 0xD5: dac_pause(true); break;
    case 0xD4: case 0xD6: dac_pause(false); break;
    case 0xD1: set_speaker(true); break;
    case 0xD3: set_speaker(false); break;
    case 0xD8: out_.push_back(speaker_on() ? 0xFF : 0x00); break;
    case 0xD9: case 0xDA: dac_stop(); break;
    // The reply is the argument inverted: 5Ah reads back A5h.
    case 0xE0: out_.push_back(std::uint8_t(~args_[0])); break;
    case 0xE1:
      out_.push_back(std::uint8_t(dsp_version() >> 8));
      out_.push_back(std::uint8_t(dsp_version()));
      break;
    case 0xE4: test_register_ = args_[0]; break;
    case 0xE8: out_.push_back(test_register_); break;
    case 0xF2:
      pending8_ = true;
      m_.raise_irq(options_.irq);
      break;
    default: break;
  }
}

void SbCard::block_end() {
  (dma16_ ? pending16_ : pending8_) = true;
  m_.raise_irq(options_.irq);
}

}  // namespace kelvo::platform
