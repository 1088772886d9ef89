// A Gravis UltraSound: the GF1 synthesiser with 1 MB of on-board DRAM, at its
// base port B (2X0h; 240h by default). It plays its voices from its own
// memory and mixes them itself, so no DMA channel is involved in playback.
//
//   B+0     mix control (write): bit 0 line in off, bit 1 line out off, bit 3
//           latches; the card comes up with the line output off
//   B+6     IRQ status (read): 0, no interrupt is ever raised here
//   B+102h  voice select (0 to 31)
//   B+103h  register select
//   B+104h  data low byte (16-bit registers; out dx, ax writes both bytes)
//   B+105h  data high byte (16-bit registers) or the 8-bit register's value
//   B+107h  DRAM data at the DRAM I/O address
//
// Global registers: 0Eh active voices (bits 0-5 = count - 1, 14 to 32), 41h
// DRAM DMA control, 43h/44h DRAM I/O address (low 16 bits, bits 16-19), 45h
// timer control, 46h/47h timer counts, 4Ch reset (bit 0 run, bit 1 DAC
// enable, bit 2 master IRQ enable). Voice registers (read back at index +
// 80h): 00h control (bit 0 stopped, bit 1 stop, bit 2 16-bit, bit 3 loop, bit
// 4 bidirectional, bit 5 IRQ enable, bit 6 backwards), 01h frequency control
// (the address step per output frame in 1/1024 sample), 02h-05h start and
// end address, 06h ramp rate, 07h/08h ramp start/end, 09h current volume
// (12-bit logarithmic in bits 4-15), 0Ah/0Bh current address, 0Ch pan (0
// left to 15 right), 0Dh ramp control (bit 0 stopped, bit 1 stop, bit 3
// loop, bit 4 bidirectional, bit 6 downwards). Addresses are 20 bits with a
// 9-bit fraction: the high register holds bits 19-7, the low register bits
// 6-0 in its bits 15-9 and the fraction below.
//
// Output: 16-bit stereo at 617400 / active voices Hz (44100 Hz at 14),
// running while the reset register's run and DAC bits are set; silence
// while the mix control turns the line output off. Each voice interpolates
// linearly between neighbouring samples.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/sound/sound_card.h"

namespace kelvo::platform {

class Gf1Card : public SoundCard {
 public:
  static constexpr std::uint32_t kDramBytes = 1u << 20;
  static constexpr int kVoices = 32;
  static constexpr std::uint32_t kMixClockHz = 617400;

  Gf1Card(Machine& machine, DmaController& dma, const SoundOptions& options);

  std::uint8_t port_in(std::uint16_t port) override;
  void port_out(std::uint16_t port, std::uint8_t value) override;

  struct Voice {
    std::uint8_t control = 0x03;  // stopped
    std::uint16_t frequency = 0;
    std::uint32_t start = 0, end = 0, current = 0;  // 20.9 fixed point
    std::uint8_t ramp_rate = 0, ramp_start = 0, ramp_end = 0;
    std::uint16_t volume = 0;  // bits 4-15 count
    std::uint8_t pan = 7;
    std::uint8_t ramp_control = 0x03;  // stopped
    std::uint32_t ramp_frames = 0;     // frames since the ramp last stepped
  };

  int active_voices() const { return active_voices_; }
  std::uint32_t output_rate_hz() const { return kMixClockHz / std::uint32_t(active_voices_); }
  const Voice& voice(int n) const { return voices_[std::size_t(n)]; }
  bool line_out() const { return (mix_control_ & 0x02) == 0; }
  bool running() const { return (reset_ & 0x03) == 0x03; }
  std::uint8_t dram(std::uint32_t address) const { return dram_[address & (kDramBytes - 1)]; }

  // The output gain of a 12-bit logarithmic volume, in 1/65536.
  static std::uint32_t volume_gain(std::uint16_t volume12);

  // Mixes `frames` stereo frames of the active voices into `out` (left,
  // right); the card's own mixing step, also measured on its own.
  void mix(std::span<std::int16_t> out, std::size_t frames);

 protected:
  void block_end() override {}
  std::size_t produce(std::span<std::uint8_t> out) override;

 private:
  void reset_card();
  void write_register(std::uint8_t index, std::uint16_t value, bool high_byte);
  std::uint16_t read_register(std::uint8_t index) const;
  void update_dac();
  std::int32_t sample_at(const Voice& v, std::uint32_t address) const;
  void step_address(Voice& v);
  void step_ramp(Voice& v);

  std::vector<std::uint8_t> dram_;
  std::array<Voice, kVoices> voices_{};
  std::uint8_t mix_control_ = 0x03;  // line in and line out off
  std::uint8_t voice_select_ = 0, register_select_ = 0;
  std::uint8_t reset_ = 0, dma_control_ = 0, timer_control_ = 0, timer1_ = 0, timer2_ = 0;
  std::uint32_t dram_address_ = 0;
  int active_voices_ = 14;
  std::vector<std::int16_t> mix_buffer_;
  std::vector<std::int32_t> sum_;  // the voices' sum before it is clipped
};

}  // namespace kelvo::platform
