// Which sound card sits in the emulated PC, and where: the host option
// `--sound CARD[:PORT,IRQ,DMA[,HDMA]]`.
//
//   sb16 (the default), sbpro, sb, pas, pasplus, pas16, gus, none
//   sbpro:220,7,1      port 220h (hexadecimal), IRQ 7, DMA channel 1
//   sb16:220,5,1,5     ... and the SB16's 16-bit DMA channel
//   gus:240            a GUS at base port 240h (any 2X0h)
//   gus+sb16           several cards in one machine, joined by "+"
//
// The PIC of this machine has the master's eight lines only, so IRQs are
// 2, 3, 5 or 7; 8-bit DMA channels 0, 1 or 3; 16-bit ones 5, 6 or 7.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::platform {

enum class CardKind : std::uint8_t { None, Sb, SbPro, Sb16, Pas, PasPlus, Pas16, Gus };

struct SoundOptions {
  CardKind card = CardKind::Sb16;
  std::uint16_t port = 0x220;   // 210h..260h for the SB family, 388h for the PAS family
  std::uint8_t irq = 5;         // 2, 3, 5 or 7
  std::uint8_t dma = 1;         // 8-bit DMA channel: 0, 1 or 3
  std::uint8_t high_dma = 5;    // SB16 only: 16-bit DMA channel 5, 6 or 7
  // Further cards in the same machine ("gus+sb16"), each with its own settings.
  std::vector<SoundOptions> more;
};

// The factory settings of each card: SB and SB Pro 220h/7/1, SB16 220h/5/1/5,
// the PAS family 388h/7/1, the GUS 240h.
SoundOptions default_sound_options(CardKind card);

// "sb16", "sbpro:220,7,1", "none"... nullopt with a one-line reason in
// *error (when given) for anything else.
std::optional<SoundOptions> parse_sound_option(std::string_view text, std::string* error = nullptr);

// The option's own name of a card: "sb16", "pasplus", "none".
std::string_view card_kind_name(CardKind card);

}  // namespace kelvo::platform
