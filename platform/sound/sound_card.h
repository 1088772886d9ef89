// The part every emulated sound card shares: a DAC that pulls its samples
// from a DMA channel at the card's rate and hands them to the output sinks,
// with an interrupt at the end of each block.
//
// Time: the DAC plays frame k at start + k / rate on the machine clock (exact
// rational arithmetic, no rounding drift), or, when slaved to a host audio
// link, as far as the host device has consumed plus the link's lead. Frames
// are pulled lazily: when the machine's time reaches the next block end, or
// when a driver reads the DMA count, the card first catches up to the
// present. So what a driver reads is exactly how far the card has played.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "platform/sound/card_output.h"
#include "platform/sound/dma.h"
#include "platform/sound/sound_options.h"

namespace kelvo::platform {

class HostAudioLink;

class SoundCard : public PortDevice, public TimedDevice {
 public:
  SoundCard(Machine& machine, DmaController& dma, const SoundOptions& options);
  ~SoundCard() override = default;

  const SoundOptions& options() const { return options_; }
  const CardFormat& format() const { return format_; }
  bool playing() const { return running_; }
  std::uint64_t frames_played() const { return frames_played_; }

  void add_sink(OutputSink* sink);
  void remove_sink(OutputSink* sink);
  // Slave the DAC to the host's consumption (nullptr: back to the machine clock).
  void follow_host(HostAudioLink* link);

  Picos next_event() const override;
  void run_until(Picos now) override;
  void catch_up() { run_until(m_.now()); }

 protected:
  // Starts the DAC: `block_bytes` between interrupts; single-cycle transfers
  // stop after one block.
  void dac_start(const CardFormat& format, int dma_channel, std::uint32_t block_bytes, bool auto_init);
  void dac_stop();
  void dac_pause(bool paused);
  // Speaker off: the DAC still takes its samples but plays silence.
  void set_speaker(bool on) { speaker_on_ = on; }
  bool speaker_on() const { return speaker_on_; }
  // Called at the end of each block, on the program's thread.
  virtual void block_end() = 0;
  // The DAC's next frames: by default what the DMA channel delivers; a card
  // that mixes its own voices makes them. Returns the bytes filled.
  virtual std::size_t produce(std::span<std::uint8_t> out);

  Machine& m_;
  DmaController& dma_;
  SoundOptions options_;

 private:
  void advance_to(std::uint64_t target_frames);
  void restart_epoch();
  // next_event() is asked at every check point: computed once per change.
  void update_next_event();
  Picos next_event_ = kNever;

  CardFormat format_;
  bool running_ = false, paused_ = false, auto_init_ = true, speaker_on_ = false;
  int dma_channel_ = 1;
  std::uint32_t block_bytes_ = 0, bytes_in_block_ = 0;
  Picos epoch_time_ = 0, last_run_ = 0;
  std::uint64_t epoch_frames_ = 0, frames_played_ = 0;
  std::vector<OutputSink*> sinks_;
  HostAudioLink* host_ = nullptr;
  std::vector<std::uint8_t> scratch_;
  bool in_catch_up_ = false;
};

}  // namespace kelvo::platform
