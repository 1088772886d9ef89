// The Sound Blaster family at its base port P:
//
//   P+4 / P+5  mixer chip address / data (SB Pro and SB16; a plain SB has none)
//   P+6        DSP reset: write 1 then 0; the DSP answers AAh
//   P+Ah       DSP read data
//   P+Ch       DSP write command or data; read: bit 7 = busy (never, here)
//   P+Eh       read: bit 7 = data waiting; the read acknowledges the 8-bit interrupt
//   P+Fh       SB16: the read acknowledges the 16-bit interrupt
//
// DSP versions: SB 2.01, SB Pro 3.02, SB16 4.05. Commands understood:
// 10h direct output, 14h single-cycle 8-bit DMA, 1Ch and 90h auto-init 8-bit
// DMA, 40h time constant, 41h output rate (SB16), 48h block size, Bxh/Cxh
// SB16 16-/8-bit DMA, D0h/D4h/D5h/D6h pause and continue, D1h/D3h speaker,
// D8h speaker status, D9h/DAh exit auto-init, E0h identification, E1h
// version, E4h/E8h test register, F2h interrupt request.
//
// Mixer registers: 00h reset, 04h voice, 0Eh output control (bit 1 stereo,
// bit 5 filter off), 22h master, 26h FM, 28h CD, 2Eh line; the SB16 adds
// 80h IRQ select (bit 0 IRQ 2, 1 IRQ 5, 2 IRQ 7, 3 IRQ 10), 81h DMA select
// (bits 0-3 channels 0-3, 5-7 channels 5-7), 82h interrupt status (bit 0
// 8-bit, bit 1 16-bit).
#pragma once

#include <array>
#include <deque>

#include "platform/sound/sound_card.h"

namespace kelvo::platform {

class SbCard : public SoundCard {
 public:
  SbCard(Machine& machine, DmaController& dma, const SoundOptions& options);

  std::uint8_t port_in(std::uint16_t port) override;
  void port_out(std::uint16_t port, std::uint8_t value) override;

  std::uint16_t dsp_version() const;
  bool has_mixer() const { return options_.card != CardKind::Sb; }
  std::uint8_t mixer_register(std::uint8_t index) const { return mixer_[index]; }

 protected:
  void block_end() override;

 private:
  void reset_dsp();
  void reset_mixer();
  void dsp_write(std::uint8_t value);
  void run_command();
  int argument_count(std::uint8_t command) const;
  void start_8bit(bool auto_init, std::uint32_t bytes, bool stereo_by_mixer);
  void start_sb16(std::uint8_t command, std::uint8_t mode, std::uint32_t samples);
  std::uint32_t time_constant_rate() const;
  bool is_sb16() const { return options_.card == CardKind::Sb16; }

  std::deque<std::uint8_t> out_;
  std::uint8_t command_ = 0;
  std::array<std::uint8_t, 3> args_{};
  int args_have_ = 0, args_want_ = -1;
  bool reset_high_ = false;
  std::uint8_t time_constant_ = 0x9C;  // about 10 kHz
  std::uint32_t sb16_rate_hz_ = 0;     // 0: the time constant rules
  std::uint16_t block_size_ = 0x7FF;   // 48h: length - 1
  std::uint8_t test_register_ = 0;
  bool pending8_ = false, pending16_ = false, dma16_ = false;
  std::uint8_t mixer_index_ = 0;
  std::array<std::uint8_t, 256> mixer_{};
};

}  // namespace kelvo::platform
