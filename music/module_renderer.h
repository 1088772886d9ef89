// Plays a module image to PCM on an emulated card with the very kit the
// reader uses (detection, output driver, mixer, player), at full master
// volume, with the song looping as in the reader. For the tools (render,
// play, the reference test and the benchmark):
//
//   kelvo::ModuleRenderer r(bytes, platform::CardKind::Sb16, 44100);
//   if (!r.ok()) ...                       // no such card or a refused module
//   std::vector<std::uint8_t> pcm = r.render(r.format().rate_hz * 10);  // 10 s
//
// The bytes are the card's own format (format(): rate as the card achieved
// it from the requested one, channels, 8-bit unsigned or 16-bit signed
// little-endian), exactly what the card played, the same on every run.
// player() gives the position, row, tempo and the per-tick trace.
//
// On the GUS (CardKind::Gus) the GUS kit plays instead: the song goes to
// the card's DRAM and ticks at the rate its timer would give it, one tick
// per PIT period; the card's own rate (44100 Hz at 14 voices) replaces the
// requested one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kit/dsmi_kit.h"
#include "kit/gus_kit.h"
#include "platform/machine.h"
#include "platform/sound/sound_hardware.h"

namespace kelvo {

class ModuleRenderer {
 public:
  ModuleRenderer(std::span<const std::uint8_t> module, platform::CardKind card = platform::CardKind::Sb16,
                 std::uint16_t rate_hz = 20000, bool mix16 = true, bool loop = true);

  bool ok() const { return ok_; }
  const platform::CardFormat& format() const { return format_; }
  // The next `frames` frames the card plays.
  std::vector<std::uint8_t> render(std::uint32_t frames);
  kit::Player& player() { return kit_->player(); }
  // The GUS kit's player, when the card is a GUS (else nullptr).
  kit::GusPlayer* gus_player() { return gus_ ? &gus_->player() : nullptr; }
  // Where the song is, on either kit.
  std::uint16_t position() const;
  std::uint16_t row() const;
  kit::Mixer& mixer() { return kit_->mixer(); }
  platform::Machine& machine() { return *machine_; }
  platform::SoundHardware& hardware() { return *hw_; }

 private:
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<platform::SoundHardware> hw_;
  std::unique_ptr<kit::DsmiKit> kit_;
  std::unique_ptr<kit::GusKit> gus_;
  platform::Picos gus_start_ = 0, next_tick_ = 0;
  std::uint64_t pit_counts_ = 0;  // PIT counts of the ticks played
  platform::CaptureSink capture_;
  platform::CardFormat format_;
  bool ok_ = false;
};

}  // namespace kelvo
